#include "Ch341aExchanges.h"

#include "Ch341aSpiExchange.h"
#include "Ch341aUsb.h"
#include "UsbBulkPipe.h"

std::vector<uint8_t> Ch341aExchanges::run(const std::vector<std::vector<uint8_t>> &transfers,
                                          std::size_t answerPackets, std::size_t answerLength,
                                          std::chrono::milliseconds timeout)
{
    try {
        if (!drained_)
            drain();
        ++roundTrips_;
        return Ch341aSpiExchange::run(pipe_, transfers, answerPackets, answerLength, timeout);
    } catch (...) {
        drained_ = false;
        pipe_.cancel();
        throw;
    }
}

void Ch341aExchanges::drain()
{
    if (!pipe_.drainAnswers(Ch341aUsb::kPacketSize))
        throw Ch341aUsb::errors().failed(pipe_.location(), "settle", "it keeps answering with nothing asked");
    drained_ = true;
}
