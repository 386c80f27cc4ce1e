#pragma once

#include <cstdint>

class SimByteBus;

// The two-wire slave side of the socket at the level of the lines, driven only by line edges:
// START/STOP = SDA edge while SCL is high, bits sampled on SCL rising, the acknowledge driven
// from the falling edge after the eighth bit to the falling edge after the ninth, read data put
// out after each SCL falling edge. Whole bytes go to and come from the SimByteBus. The chip's
// output is open drain: sdaOut() false pulls low.
class SimBusSlave {
public:
    explicit SimBusSlave(SimByteBus &bus) : bus_(bus) {}

    // The socket's chip changed: whatever was going on ends.
    void reset();
    // The master changed a line; masterSda is what it drives, the bus is masterSda AND sdaOut().
    void onMaster(bool scl, bool masterSda);
    bool sdaOut() const { return sdaOut_; }

private:
    enum class State { Idle, Receive, AckOut, Transmit, AckIn };

    void onStart();
    void onStop();
    void onRising(bool sda);
    void onFalling();
    void beginTransmit();

    SimByteBus &bus_;
    State state_ = State::Idle;
    bool reading_ = false;
    bool scl_ = false;
    bool sda_ = true;
    bool sdaOut_ = true;
    bool masterAck_ = false;
    bool controlNext_ = false;
    uint8_t shift_ = 0;
    int bits_ = 0;
};
