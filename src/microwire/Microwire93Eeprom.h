#pragma once

#include "MicrowireCommand.h"
#include "Microwire93Type.h"

#include <cstdint>
#include <optional>
#include <string>

class MicrowireMaster;

// The 93Cxx protocol over any Microwire master, as Microchip's 93AA/93LC/93C46-86, Atmel's
// AT93C46-86 and ST's M93C46-86 datasheets give it: a start bit, two opcode bits, the address
// (or two more opcode bits for EWEN, EWDS, ERAL and WRAL), then data. READ answers a dummy 0,
// then words for as long as the clock runs (sequential read, on all three makers' parts). A
// change is EWEN, the command with its busy wait, EWDS, in one run, so the part is left
// write-disabled as a power-up leaves it whatever comes next.
class Microwire93Eeprom {
public:
    // A READ's address is clocked this far at most when looking for the dummy 0.
    static constexpr unsigned kProbeBits = 14;

    Microwire93Eeprom(MicrowireMaster &master, Microwire93Type type);

    const Microwire93Type &type() const { return type_; }

    // How many address bits a READ takes before DO drives its dummy 0, without writing;
    // nothing when DO never drives it (no part, or DO not wired).
    std::optional<unsigned> probeAddressBits();
    // Throws MicrowireError unless the part answers after this type's address bits.
    void checkAnswers();
    // words words from word on, in one sequential READ.
    void read(uint32_t word, uint32_t words, uint8_t *data);
    // One word replaced (ERASE when it becomes all ones, else WRITE, which erases it first).
    void writeWord(uint32_t word, const uint8_t *data);
    // Every word to ones with ERAL; the caller knows the supply allows it.
    void eraseAll();
    // Every word to data with WRAL (which erases them first); the caller knows the supply allows it.
    void writeAll(const uint8_t *data);
    void disableWrites();

private:
    MicrowireCommand instruction(unsigned opcode, uint32_t address) const;
    MicrowireCommand special(unsigned code) const;
    void appendWord(MicrowireCommand &command, const uint8_t *data) const;
    // EWEN, command, EWDS; throws when the part is still busy past its write cycle.
    void change(MicrowireCommand command, const std::string &what);

    MicrowireMaster &master_;
    Microwire93Type type_;
};
