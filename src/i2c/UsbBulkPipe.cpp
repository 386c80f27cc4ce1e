#include "UsbBulkPipe.h"

#include <thread>

std::chrono::microseconds UsbBulkPipe::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void UsbBulkPipe::pause(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}
