#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SimBusEvent {
    enum class Kind { Start, Byte, Stop };
    Kind kind;
    uint8_t value; // Byte only
    uint8_t ack;   // Byte only: 0 acknowledged, 1 not
    uint64_t timeUs;
};

// "S A4+ 10+ S A5+ 3C- P": S start, P stop, a byte in hex with + for ACK and - for none.
std::string formatBusEvents(const std::vector<SimBusEvent> &events);

// Reads the settled bus lines like a logic analyser, knowing nothing of the slave's state.
// It follows every change so that it is in step when events are wanted; out may be null.
class SimBusDecoder {
public:
    void onLines(bool scl, bool sda, uint64_t timeUs, std::vector<SimBusEvent> *out);

private:
    bool scl_ = false;
    bool sda_ = true;
    bool inFrame_ = false;
    uint16_t shift_ = 0;
    int bits_ = 0;
};
