#pragma once

#include "EepromType.h"

#include <cstdint>
#include <optional>
#include <vector>

class I2cMaster;

// What the bus shows of a serial EEPROM, and the catalogue types that agree with it.
struct ChipDetection {
    // Why the number of word-address bytes is known or not.
    enum class Width {
        Measured,    // reads with that many bytes land where they are sent, with the other number not
        Undecided,   // both land alike: the bytes read repeat (a blank chip reads FF everywhere)
        Inconsistent // neither does: this does not behave like a serial EEPROM
    };
    // Why the size is known or not.
    enum class Size {
        Measured,     // a sequential read wraps to the start where a type of that size ends
        NoWidth,      // the width is not known, so neither is where to look
        NoType,       // no catalogue type answers at exactly these addresses
        UniformStart, // the first bytes are all alike: nothing to recognise the start by
        NoWrap        // no read wraps where a type that fits the addresses ends
    };

    std::vector<uint8_t> answering; // bus addresses that acknowledged, ascending
    std::optional<unsigned> addressBytes;
    Width width = Width::Undecided;
    std::optional<uint32_t> size;
    Size sizeFinding = Size::NoWidth;
    // Every catalogue type that answers at exactly these addresses and agrees with what was
    // measured, smallest first.
    std::vector<const EepromType *> fitting;

    bool empty() const { return answering.empty(); }
    // Addresses, width and size all measured, and some type fits them.
    bool sure() const { return addressBytes && size && !fitting.empty(); }
};

// Works out which chip sits on the bus at 0x50-0x57 without writing anything to its memory:
// which addresses acknowledge, whether one or two word-address bytes select a byte, and where a
// sequential read wraps to the start, for the size. Only reads and word addresses go out.
class ChipDetector {
public:
    static constexpr uint8_t kFirstAddress = 0x50;
    static constexpr uint8_t kLastAddress = 0x57;

    explicit ChipDetector(I2cMaster &master);

    // Throws I2cError when the adapter fails.
    ChipDetection detect();

    // The bus addresses a chip of that type answers at, with its address pins low.
    static std::vector<uint8_t> addressesOf(const EepromType &type);

private:
    bool answers(uint8_t address);
    // count bytes from word on, after a word address of wordBytes bytes.
    std::vector<uint8_t> readAt(uint8_t address, uint32_t word, unsigned wordBytes, std::size_t count);
    bool landsWhereSent(uint8_t address, unsigned wordBytes);
    void measureWidth(ChipDetection &detection);
    void measureSize(ChipDetection &detection);

    I2cMaster &master_;
};
