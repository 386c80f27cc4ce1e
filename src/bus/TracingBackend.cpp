#include "TracingBackend.h"

#include "TPORT.h"

TracingBackend::TracingBackend(std::shared_ptr<PortBackend> inner, Listener listener)
    : inner_(std::move(inner)), listener_(std::move(listener))
{
}

uint8_t TracingBackend::read(uint16_t address)
{
    const uint8_t value = inner_->read(address);
    listener_({std::chrono::steady_clock::now(), false, registerAt(address), address, value});
    return value;
}

void TracingBackend::write(uint16_t address, uint8_t value)
{
    inner_->write(address, value);
    listener_({std::chrono::steady_clock::now(), true, registerAt(address), address, value});
}

TracingBackend::Register TracingBackend::registerAt(uint16_t address)
{
    if (address == DataPort)
        return Register::Data;
    if (address == StatusPort)
        return Register::Status;
    if (address == ControlPort)
        return Register::Control;
    return Register::Other;
}
