#include "SerprogLink.h"

#include <thread>

std::chrono::microseconds SerprogLink::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch());
}

void SerprogLink::pause(std::chrono::microseconds time)
{
    std::this_thread::sleep_for(time);
}
