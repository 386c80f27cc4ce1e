#include "Ch347Exchange.h"

#include "Ch347Frames.h"
#include "Ch347Usb.h"
#include "UsbBulkPipe.h"
#include "UsbErrors.h"

#include <algorithm>
#include <cstdio>
#include <string>

namespace {

constexpr std::size_t kMostPerFrame = Ch347Usb::kPacketSize - Ch347Frames::kHeader;

std::string hex(uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02X", value);
    return text;
}

// The answers still to come, and what has come of the first.
class Expected {
public:
    explicit Expected(const std::vector<Ch347Frames::Answer> &answers) : answers_(answers) {}

    bool done() const { return next_ == answers_.size(); }
    // The fewest frames the answers still to come can take.
    std::size_t fewestFrames() const
    {
        std::size_t frames = 0;
        for (std::size_t a = next_; a < answers_.size(); ++a) {
            const uint32_t left = answers_[a].length - (a == next_ ? taken_ : 0);
            frames += answers_[a].status || answers_[a].anyLength ? 1 : (left + kMostPerFrame - 1) / kMostPerFrame;
        }
        return frames;
    }
    // Takes one answer frame; the reason it does not fit, else empty.
    std::string take(const std::vector<uint8_t> &frame, std::vector<uint8_t> &data)
    {
        if (done())
            return "it answered with nothing asked";
        const Ch347Frames::Answer &answer = answers_[next_];
        if (frame.size() < Ch347Frames::kHeader || frame[0] != answer.command)
            return frame.empty() ? "it sent nothing"
                                 : "it answered " + hex(frame[0]) + " to the frame " + hex(answer.command);
        const std::size_t length = frame[1] | std::size_t{frame[2]} << 8;
        if (length > frame.size() - Ch347Frames::kHeader)
            return "an answer frame said " + std::to_string(length) + " bytes and brought "
                   + std::to_string(frame.size() - Ch347Frames::kHeader);
        const auto body = frame.begin() + Ch347Frames::kHeader;
        if (answer.status) {
            if (length < 1 || *body != 0)
                return "it refused the frame " + hex(answer.command) + (length ? " with status " + hex(*body) : "");
            ++next_;
            return {};
        }
        if (!answer.anyLength && (length == 0 || length > answer.length - taken_))
            return "it answered " + std::to_string(taken_ + length) + " bytes of " + std::to_string(answer.length);
        data.insert(data.end(), body, body + static_cast<std::ptrdiff_t>(length));
        taken_ += static_cast<uint32_t>(length);
        if (answer.anyLength || taken_ == answer.length) {
            ++next_;
            taken_ = 0;
        }
        return {};
    }

private:
    const std::vector<Ch347Frames::Answer> &answers_;
    std::size_t next_ = 0;
    uint32_t taken_ = 0;
};

} // namespace

std::vector<uint8_t> Ch347Exchange::run(UsbBulkPipe &pipe, const UsbErrors &errors, const Ch347Frames &frames,
                                        std::chrono::milliseconds timeout)
{
    const std::vector<std::vector<uint8_t>> &outs = frames.frames();
    Expected expected(frames.answers());
    std::size_t outsStarted = 0, outsDone = 0, insPending = 0;
    const auto topUp = [&] {
        for (const std::size_t wanted = std::min(expected.fewestFrames(), UsbBulkPipe::kQueue); insPending < wanted;
             ++insPending)
            pipe.startIn(Ch347Usb::kPacketSize);
        for (; outsStarted < outs.size() && outsStarted - outsDone < UsbBulkPipe::kQueue; ++outsStarted)
            pipe.startOut(outs[outsStarted]);
    };
    std::vector<uint8_t> data;
    data.reserve(frames.dataLength());
    const std::chrono::microseconds deadline = pipe.elapsed() + timeout;
    topUp();
    while (outsDone < outs.size() || !expected.done()) {
        const auto left = std::max(deadline - pipe.elapsed(), std::chrono::microseconds(0));
        const auto done = pipe.wait(std::chrono::ceil<std::chrono::milliseconds>(left));
        if (!done)
            throw errors.timedOut(pipe.location(), timeout);
        if (done->in) {
            --insPending;
            const std::string wrong = expected.take(done->data, data);
            if (!wrong.empty())
                throw errors.failed(pipe.location(), "answer", wrong);
        } else {
            ++outsDone;
        }
        topUp();
    }
    return data;
}
