#include "SimByteBus.h"

SimChip *SimByteBus::insertChip(std::unique_ptr<SimChip> chip)
{
    chip_ = std::move(chip);
    state_ = State::Idle;
    return chip_.get();
}

void SimByteBus::start()
{
    if (chip_)
        chip_->start();
    state_ = State::Control;
}

bool SimByteBus::write(uint8_t value)
{
    if (!chip_)
        return false;
    switch (state_) {
    case State::Control:
        if (!chip_->select(value, nowUs_)) {
            state_ = State::Idle;
            return false;
        }
        state_ = (value & 1) ? State::Transmit : State::Receive;
        return true;
    case State::Receive:
        return chip_->receive(value);
    case State::Idle:
    case State::Transmit:
        break;
    }
    return false;
}

uint8_t SimByteBus::read()
{
    return chip_ && state_ == State::Transmit ? chip_->transmit() : 0xFF;
}

void SimByteBus::stop()
{
    if (chip_)
        chip_->stop(nowUs_);
    state_ = State::Idle;
}
