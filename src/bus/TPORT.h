#pragma once

#include "PortBackend.h"

#include <cstdint>
#include <memory>

// The single way to the port registers: one call, one byte, no delay.
class TPORT {
public:
    uint8_t ReadPort(uint16_t address);
    void WritePort(uint16_t address, uint8_t value);

    void setBackend(std::shared_ptr<PortBackend> backend);
    std::shared_ptr<PortBackend> backend() const;

private:
    PortBackend &checkedBackend();

    std::shared_ptr<PortBackend> backend_;
};

extern TPORT PortIO;

// Register addresses; 0 until the configuration sets them. Read at every access, never cached.
extern uint16_t DataPort;
extern uint16_t StatusPort;
extern uint16_t ControlPort;
