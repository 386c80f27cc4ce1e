#pragma once

#include "SerprogLink.h"

#include <memory>
#include <string>

class SimSerprog;

// The serial line to a modelled serprog board, in the same process: what the host writes
// reaches the device at once, what it reads is what the device has sent. A board pulled reads
// and writes as a line whose device went away; a silent one sends nothing until the timeout,
// which passes on the model's clock.
class SimSerprogLink : public SerprogLink {
public:
    SimSerprogLink(std::shared_ptr<SimSerprog> device, std::string name = "a simulated serial line");

    void write(const std::vector<uint8_t> &bytes) override;
    std::vector<uint8_t> read(std::size_t count, std::chrono::milliseconds timeout) override;
    std::string name() const override { return name_; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

    SimSerprog &device() { return *device_; }

private:
    void checkPlugged() const;

    std::shared_ptr<SimSerprog> device_;
    std::string name_;
};
