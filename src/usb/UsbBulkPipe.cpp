#include "UsbBulkPipe.h"

#include "UsbErrors.h"

#include <thread>

namespace {

// Long enough for an answer already waiting in the device to come.
constexpr std::chrono::milliseconds kDrainWait{20};
// More than any device holds; one still answering after that is broken.
constexpr unsigned kMaxStale = 64;

} // namespace

void UsbBulkPipe::settle(std::size_t packetSize, const UsbErrors &errors)
{
    for (unsigned packets = 0; packets < kMaxStale; ++packets) {
        startIn(packetSize);
        if (!wait(kDrainWait)) {
            cancel();
            return;
        }
    }
    throw errors.failed(location(), "settle", "it keeps answering with nothing asked");
}

std::chrono::microseconds UsbBulkPipe::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void UsbBulkPipe::pause(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}
