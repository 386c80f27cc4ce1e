#include "Ch341aSpiExchange.h"

#include "Ch341aSpiStream.h"
#include "Ch341aUsb.h"
#include "UsbBulkPipe.h"

#include <algorithm>
#include <string>

// Each SPI packet answers in a short packet, which ends its IN transfer.
std::vector<uint8_t> Ch341aSpiExchange::run(UsbBulkPipe &pipe, Ch341aSpiStream &stream,
                                            std::chrono::milliseconds timeout)
{
    return run(pipe, stream.transfers(), stream.answerPackets(), stream.answerLength(), timeout);
}

std::vector<uint8_t> Ch341aSpiExchange::run(UsbBulkPipe &pipe, const std::vector<std::vector<uint8_t>> &transfers,
                                            std::size_t inPackets, std::size_t answerLength,
                                            std::chrono::milliseconds timeout)
{
    std::size_t outsStarted = 0, outsDone = 0, insStarted = 0, insDone = 0;
    const auto topUp = [&] {
        for (; insStarted < inPackets && insStarted - insDone < UsbBulkPipe::kQueue; ++insStarted)
            pipe.startIn(Ch341aUsb::kPacketSize);
        for (; outsStarted < transfers.size() && outsStarted - outsDone < UsbBulkPipe::kQueue; ++outsStarted)
            pipe.startOut(transfers[outsStarted]);
    };
    std::vector<uint8_t> answer;
    answer.reserve(answerLength);
    const std::chrono::microseconds deadline = pipe.elapsed() + timeout;
    topUp();
    while (outsDone < transfers.size() || insDone < inPackets) {
        const auto left = std::max(deadline - pipe.elapsed(), std::chrono::microseconds(0));
        const auto done = pipe.wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        if (!done)
            throw Ch341aUsb::errors().timedOut(pipe.location(), timeout);
        if (done->in && done->data.empty())
            throw Ch341aUsb::errors().failed(pipe.location(), "answer", "it sent nothing");
        answer.insert(answer.end(), done->data.begin(), done->data.end());
        ++(done->in ? insDone : outsDone);
        topUp();
    }
    if (answer.size() != answerLength)
        throw Ch341aUsb::errors().failed(pipe.location(), "answer",
                                   "it answered " + std::to_string(answer.size()) + " bytes, not "
                                       + std::to_string(answerLength));
    return answer;
}
