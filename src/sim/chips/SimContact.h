#pragma once

#include <cstdint>
#include <random>
#include <string>

// The contact between a chip's data output (SDA, MISO) and the adapter, as a test clip on a
// board may leave it. Good: every bit arrives as driven. Flaky: each bit arrives inverted with
// a chance of one in oneIn, from a generator seeded so a run sees the same flips each time.
// Floating: nothing drives the line and it reads high. Stuck low: it reads low. Late: each bit
// arrives one clock late (sampled on the wrong edge), so the bytes come shifted by one.
class SimContact {
public:
    enum class Kind { Good, Flaky, Floating, StuckLow, Late };

    SimContact() = default;
    static SimContact flaky(uint64_t oneIn, uint32_t seed);
    static SimContact floating();
    static SimContact stuckLow();
    static SimContact late();

    Kind kind() const { return kind_; }
    // What the adapter sees of a byte the chip drives.
    uint8_t carry(uint8_t value);
    // The same for one bit, as a Microwire part's DO is sampled.
    bool carryBit(bool level);
    // "a contact that flips 1 bit in 50000 of reads (seed 1)", "a floating data line"; empty
    // for a good one.
    std::string text() const;

private:
    explicit SimContact(Kind kind) : kind_(kind) {}
    void drawGap();

    Kind kind_ = Kind::Good;
    uint64_t oneIn_ = 0;
    uint32_t seed_ = 0;
    std::mt19937_64 generator_;
    uint64_t gap_ = 0; // good bits before the next flip
    uint8_t lastBit_ = 1; // of the byte before, for a late line; an idle line is high
};
