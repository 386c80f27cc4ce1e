#include "SimByteBus.h"

SimChip *SimByteBus::insertChip(std::unique_ptr<SimChip> chip)
{
    chip_ = std::move(chip);
    selected_.clear();
    state_ = State::Idle;
    return chip_.get();
}

std::vector<SimBusTarget *> SimByteBus::targets() const
{
    std::vector<SimBusTarget *> all;
    if (chip_)
        all.push_back(chip_.get());
    for (const auto &other : others_)
        all.push_back(other.get());
    return all;
}

void SimByteBus::start()
{
    for (SimBusTarget *target : targets())
        target->start();
    selected_.clear();
    state_ = State::Control;
}

// Open drain: a byte is acknowledged when any device pulls SDA low for it.
bool SimByteBus::write(uint8_t value)
{
    switch (state_) {
    case State::Control:
        for (SimBusTarget *target : targets()) {
            if (target->select(value, nowUs_))
                selected_.push_back(target);
        }
        if (selected_.empty()) {
            state_ = State::Idle;
            return false;
        }
        state_ = (value & 1) ? State::Transmit : State::Receive;
        return true;
    case State::Receive: {
        bool acknowledged = false;
        for (SimBusTarget *target : selected_)
            acknowledged = target->receive(value) || acknowledged;
        return acknowledged;
    }
    case State::Idle:
    case State::Transmit:
        break;
    }
    return false;
}

uint8_t SimByteBus::read()
{
    uint8_t value = 0xFF;
    if (state_ == State::Transmit) {
        for (SimBusTarget *target : selected_)
            value &= target->transmit();
    }
    return value;
}

void SimByteBus::stop()
{
    for (SimBusTarget *target : targets())
        target->stop(nowUs_);
    selected_.clear();
    state_ = State::Idle;
}
