#include "SimBusSlave.h"

#include "SimByteBus.h"

void SimBusSlave::reset()
{
    state_ = State::Idle;
    sdaOut_ = true;
}

void SimBusSlave::onMaster(bool scl, bool masterSda)
{
    const bool sda = masterSda && sdaOut_;
    if (bus_.occupied()) {
        if (scl != scl_) {
            if (scl)
                onRising(sda);
            else
                onFalling();
        } else if (scl && sda != sda_) {
            if (sda)
                onStop();
            else
                onStart();
        }
    }
    scl_ = scl;
    sda_ = masterSda && sdaOut_;
}

void SimBusSlave::onStart()
{
    bus_.start();
    state_ = State::Receive;
    controlNext_ = true;
    shift_ = 0;
    bits_ = 0;
    sdaOut_ = true;
}

void SimBusSlave::onStop()
{
    bus_.stop();
    state_ = State::Idle;
    sdaOut_ = true;
}

void SimBusSlave::onRising(bool sda)
{
    if (state_ == State::Receive) {
        shift_ = static_cast<uint8_t>((shift_ << 1) | (sda ? 1 : 0));
        ++bits_;
    } else if (state_ == State::AckIn) {
        masterAck_ = !sda;
    }
}

void SimBusSlave::onFalling()
{
    switch (state_) {
    case State::Idle:
        break;
    case State::Receive:
        if (bits_ == 8) {
            if (controlNext_)
                reading_ = shift_ & 1;
            controlNext_ = false;
            if (!bus_.write(shift_)) {
                state_ = State::Idle;
                break;
            }
            state_ = State::AckOut;
            sdaOut_ = false;
        }
        break;
    case State::AckOut:
        sdaOut_ = true;
        if (reading_) {
            beginTransmit();
        } else {
            state_ = State::Receive;
            shift_ = 0;
            bits_ = 0;
        }
        break;
    case State::Transmit:
        if (++bits_ == 8) {
            sdaOut_ = true;
            state_ = State::AckIn;
        } else {
            sdaOut_ = (shift_ >> (7 - bits_)) & 1;
        }
        break;
    case State::AckIn:
        if (masterAck_)
            beginTransmit();
        else
            state_ = State::Idle;
        break;
    }
}

void SimBusSlave::beginTransmit()
{
    state_ = State::Transmit;
    shift_ = bus_.read();
    bits_ = 0;
    sdaOut_ = (shift_ >> 7) & 1;
}
