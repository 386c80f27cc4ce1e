#include "SimBusSlave.h"

#include "SimChip.h"

void SimBusSlave::setChip(SimChip *chip)
{
    chip_ = chip;
    state_ = State::Idle;
    sdaOut_ = true;
}

void SimBusSlave::onMaster(bool scl, bool masterSda, uint64_t nowUs)
{
    const bool sda = masterSda && sdaOut_;
    if (chip_) {
        if (scl != scl_) {
            if (scl)
                onRising(sda);
            else
                onFalling(nowUs);
        } else if (scl && sda != sda_) {
            if (sda)
                onStop(nowUs);
            else
                onStart();
        }
    }
    scl_ = scl;
    sda_ = masterSda && sdaOut_;
}

void SimBusSlave::onStart()
{
    chip_->abortWrite();
    state_ = State::Receive;
    field_ = Field::Control;
    shift_ = 0;
    bits_ = 0;
    sdaOut_ = true;
}

void SimBusSlave::onStop(uint64_t nowUs)
{
    chip_->stop(nowUs);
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

void SimBusSlave::onFalling(uint64_t nowUs)
{
    switch (state_) {
    case State::Idle:
        break;
    case State::Receive:
        if (bits_ == 8)
            byteReceived(nowUs);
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

void SimBusSlave::byteReceived(uint64_t nowUs)
{
    bool ack = true;
    switch (field_) {
    case Field::Control:
        ack = chip_->select(shift_, nowUs);
        reading_ = shift_ & 1;
        field_ = Field::WordAddress;
        break;
    case Field::WordAddress:
        chip_->setWordAddress(shift_);
        field_ = Field::Data;
        break;
    case Field::Data:
        chip_->receiveData(shift_);
        break;
    }
    if (!ack) {
        state_ = State::Idle;
        return;
    }
    state_ = State::AckOut;
    sdaOut_ = false;
}

void SimBusSlave::beginTransmit()
{
    state_ = State::Transmit;
    shift_ = chip_->transmitData();
    bits_ = 0;
    sdaOut_ = (shift_ >> 7) & 1;
}
