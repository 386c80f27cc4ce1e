#include "TPORT.h"

#include "PortError.h"

TPORT PortIO;

uint16_t DataPort = 0;
uint16_t StatusPort = 0;
uint16_t ControlPort = 0;

uint8_t TPORT::ReadPort(uint16_t address)
{
    return checkedBackend().read(address);
}

void TPORT::WritePort(uint16_t address, uint8_t value)
{
    checkedBackend().write(address, value);
}

void TPORT::setBackend(std::shared_ptr<PortBackend> backend)
{
    backend_ = std::move(backend);
}

std::shared_ptr<PortBackend> TPORT::backend() const
{
    return backend_;
}

PortBackend &TPORT::checkedBackend()
{
    if (!backend_)
        throw PortError("no port adapter is set up");
    return *backend_;
}
