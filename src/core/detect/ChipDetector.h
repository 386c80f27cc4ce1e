#pragma once

#include "EepromType.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class I2cMaster;

// What the bus shows of a serial EEPROM, and the catalogue types that agree with it.
struct ChipDetection {
    // Why the number of word-address bytes is known or not. Two bytes are never sent: a device
    // that takes one would store the second.
    enum class Width {
        One,        // a read lands where one word-address byte sends it
        NotOne,     // it does not: the chip waits for a second byte, so it takes two
        Undecided   // the bytes read repeat (a blank chip reads FF everywhere)
    };
    // Why the size is known or not.
    enum class Size {
        Measured,     // a read wraps to the start, or runs on into the next block, where a type ends
        NoWidth,      // the width is not known, so neither is where to look
        NoType,       // no catalogue type answers at exactly these addresses
        UniformStart, // the bytes are all alike: nothing to recognise the start by
        NoWrap,       // no read wraps where a type that fits the addresses ends
        Repeating     // the blocks repeat as a chip without address pins shows its own at every address
    };
    // Whether the answering addresses are one device: one device has one address pointer.
    enum class Devices {
        One,      // reading at another address moves the pointer of the first
        Several,  // it does not: another device answers there
        Unknown   // the bytes repeat, so the pointer cannot be followed
    };

    std::vector<uint8_t> answering; // bus addresses that acknowledged, ascending
    bool waitedForWriteCycle = false; // nothing answered at first; the bus was polled for a write cycle's end
    std::optional<unsigned> addressBytes;
    Width width = Width::Undecided;
    Devices devices = Devices::Unknown;
    std::optional<uint32_t> size; // of the device at the first address
    Size sizeFinding = Size::NoWidth;
    // Every catalogue type that answers at exactly these addresses (or, with several devices, at
    // the first) and agrees with what was measured, smallest first.
    std::vector<const EepromType *> fitting;
    // What else answers the same way, which the reads could not tell from the fitting types.
    std::vector<std::string> lookalikes;
    // Larger types at the same addresses that read just so when their bytes repeat where the
    // measured size ends (a 24C512 whose halves are alike reads as a 24C256), smallest first.
    std::vector<const EepromType *> repeatingLarger;

    bool empty() const { return answering.empty(); }
    // Addresses, width and size measured, one device, exactly one type fits, and nothing else,
    // whatever it holds, answers so.
    bool sure() const;
};

// Works out which chip sits on the bus at 0x50-0x57 without sending anything any device could
// store: reads from where the pointer stands, and a single word-address byte, which every chip
// with one takes as its pointer and a chip with two takes as half an address. Which addresses
// acknowledge; whether one word-address byte lands; where a read wraps or runs on, for the
// size; whether other addresses share the first one's address pointer, for aliases.
class ChipDetector {
public:
    static constexpr uint8_t kFirstAddress = 0x50;
    static constexpr uint8_t kLastAddress = 0x57;

    explicit ChipDetector(I2cMaster &master);

    // Throws I2cError when the adapter fails.
    ChipDetection detect();

    // The bus addresses a chip of that type answers at, with its address pins low.
    static std::vector<uint8_t> addressesOf(const EepromType &type);
    // How long detect waits for a chip that may be finishing a write cycle.
    static std::chrono::microseconds writeCycleDeadline();

private:
    std::vector<uint8_t> answeringAddresses();
    bool answers(uint8_t address);
    std::vector<uint8_t> readFrom(uint8_t address, uint8_t word, std::size_t count);
    std::vector<uint8_t> readOn(uint8_t address, std::size_t count);
    void measureWidth(ChipDetection &detection);
    void measureOneByteChip(ChipDetection &detection);
    void measureTwoByteChip(ChipDetection &detection);
    ChipDetection::Devices sharesPointer(uint8_t first, const std::vector<uint8_t> &known, std::size_t at,
                                         uint8_t other);
    void findLookalikes(ChipDetection &detection, const std::vector<std::vector<uint8_t>> &blocks) const;
    static void findRepeatingLarger(ChipDetection &detection);

    I2cMaster &master_;
    std::vector<uint8_t> widthReads_;
};
