#pragma once

#include <cstdint>

class SimChip;

// The two-wire slave side of the socket, driven only by line edges:
// START/STOP = SDA edge while SCL is high, bits sampled on SCL rising, the acknowledge driven
// from the falling edge after the eighth bit to the falling edge after the ninth, read data put
// out after each SCL falling edge. The chip's output is open drain: sdaOut() false pulls low.
class SimBusSlave {
public:
    void setChip(SimChip *chip);
    // The master changed a line; masterSda is what it drives, the bus is masterSda AND sdaOut().
    void onMaster(bool scl, bool masterSda, uint64_t nowUs);
    bool sdaOut() const { return sdaOut_; }

private:
    enum class State { Idle, Receive, AckOut, Transmit, AckIn };
    enum class Field { Control, WordAddress, Data };

    void onStart();
    void onStop(uint64_t nowUs);
    void onRising(bool sda);
    void onFalling(uint64_t nowUs);
    void byteReceived(uint64_t nowUs);
    void beginTransmit();

    SimChip *chip_ = nullptr;
    State state_ = State::Idle;
    Field field_ = Field::Control;
    bool reading_ = false;
    bool scl_ = false;
    bool sda_ = true;
    bool sdaOut_ = true;
    bool masterAck_ = false;
    uint8_t shift_ = 0;
    int bits_ = 0;
};
