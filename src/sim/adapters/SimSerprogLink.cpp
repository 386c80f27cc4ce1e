#include "SimSerprogLink.h"

#include "SimSerprog.h"
#include "SpiError.h"

SimSerprogLink::SimSerprogLink(std::shared_ptr<SimSerprog> device, std::string name)
    : device_(std::move(device)), name_(std::move(name))
{
}

void SimSerprogLink::checkPlugged() const
{
    if (device_->pulled())
        throw SpiError("the serprog device " + name_ + " went away (unplugged, or its connection closed)");
}

void SimSerprogLink::write(const std::vector<uint8_t> &bytes)
{
    checkPlugged();
    device_->receive(bytes);
}

std::vector<uint8_t> SimSerprogLink::read(std::size_t count, std::chrono::milliseconds timeout)
{
    checkPlugged();
    if (device_->pending() == 0) {
        device_->pass(timeout);
        return {};
    }
    return device_->answers(count);
}

std::chrono::microseconds SimSerprogLink::elapsed() const
{
    return std::chrono::duration_cast<std::chrono::microseconds>(device_->elapsed());
}

void SimSerprogLink::pause(std::chrono::microseconds time)
{
    device_->pass(time);
}
