#include "SimContact.h"

SimContact SimContact::flaky(uint64_t oneIn, uint32_t seed)
{
    SimContact contact(oneIn ? Kind::Flaky : Kind::Good);
    contact.oneIn_ = oneIn;
    contact.seed_ = seed;
    contact.generator_.seed(seed);
    if (oneIn)
        contact.drawGap();
    return contact;
}

SimContact SimContact::floating()
{
    return SimContact(Kind::Floating);
}

SimContact SimContact::stuckLow()
{
    return SimContact(Kind::StuckLow);
}

SimContact SimContact::late()
{
    return SimContact(Kind::Late);
}

// The bits between two flips, so a long read costs a draw per flip, not per bit.
void SimContact::drawGap()
{
    gap_ = oneIn_ == 1 ? 0 : std::geometric_distribution<uint64_t>(1.0 / static_cast<double>(oneIn_))(generator_);
}

uint8_t SimContact::carry(uint8_t value)
{
    switch (kind_) {
    case Kind::Good:
        return value;
    case Kind::Floating:
        return 0xFF;
    case Kind::StuckLow:
        return 0x00;
    case Kind::Late: {
        const uint8_t seen = static_cast<uint8_t>(lastBit_ << 7 | value >> 1);
        lastBit_ = value & 1;
        return seen;
    }
    case Kind::Flaky:
        break;
    }
    if (gap_ >= 8) {
        gap_ -= 8;
        return value;
    }
    for (int bit = 7; bit >= 0; --bit) {
        if (gap_ > 0) {
            --gap_;
            continue;
        }
        value ^= static_cast<uint8_t>(1u << bit);
        drawGap();
    }
    return value;
}

bool SimContact::carryBit(bool level)
{
    switch (kind_) {
    case Kind::Good: return level;
    case Kind::Floating: return true;
    case Kind::StuckLow: return false;
    case Kind::Late: {
        const bool seen = lastBit_;
        lastBit_ = level;
        return seen;
    }
    case Kind::Flaky: break;
    }
    if (gap_ > 0) {
        --gap_;
        return level;
    }
    drawGap();
    return !level;
}

std::string SimContact::text() const
{
    switch (kind_) {
    case Kind::Good:
        return {};
    case Kind::Floating:
        return "a floating data line";
    case Kind::StuckLow:
        return "a data line stuck low";
    case Kind::Late:
        return "a data line one bit late";
    case Kind::Flaky:
        break;
    }
    return "a contact that flips 1 bit in " + std::to_string(oneIn_) + " of reads (seed " + std::to_string(seed_) + ")";
}
