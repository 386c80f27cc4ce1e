#pragma once

#include "PortBackend.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// Passes every register access on to another backend and reports it, with the time it happened
// and which register it addressed, so the bus can be watched from the wire up.
class TracingBackend : public PortBackend {
public:
    enum class Register { Data, Status, Control, Other };

    struct Access {
        std::chrono::steady_clock::time_point time; // after the access completed
        bool write;
        Register reg;
        uint16_t address;
        uint8_t value; // written, or read back
    };
    using Listener = std::function<void(const Access &)>;

    TracingBackend(std::shared_ptr<PortBackend> inner, Listener listener);

    uint8_t read(uint16_t address) override;
    void write(uint16_t address, uint8_t value) override;

    const std::shared_ptr<PortBackend> &inner() const { return inner_; }

    // By the register addresses in force at the moment of the access.
    static Register registerAt(uint16_t address);

private:
    std::shared_ptr<PortBackend> inner_;
    Listener listener_;
};
