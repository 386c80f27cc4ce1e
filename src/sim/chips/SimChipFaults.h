#pragma once

#include "SimBusIntruder.h"
#include "SimContact.h"

#include <cstdint>
#include <filesystem>
#include <string>

class SimChip;

// What a faults file does to a 93Cxx's socket rather than to its contact.
struct MicrowireSocketFaults {
    bool missing = false;
    unsigned orgBits = 0; // 0: as named
};

// Faults a test or a user gives a simulated chip, kept in a text file beside its contents
// (24C02.faults, W25Q32.faults), one a line, '#' starting a comment:
//   write-protect          its WP pin held high: it acknowledges writes and keeps its contents
//   stuck 01F0 81 01       the bits 81 of cell 01F0 keep the levels 01 whatever is written (hex)
//   bad-contact 50000 7    1 bit in 50000 of what it sends flips (seed 7; decimal, seed optional)
//   floating               its data line floats: it reads FF (an I2C chip never acknowledges)
//   stuck-low              its data line is held low: it reads 00
//   late-bit               its data arrive one bit late (a wrong clock edge): shifted by one
//   second-master 1000 7   another master writes one byte every 1000 bytes read (seed 7, decimal)
//   missing                no part in the socket: DO never drives a READ's dummy 0 (93Cxx)
//   org 8                  the adapter sets the part's ORG pin to x8 (or 16) whatever is named (93Cxx)
// write-protect and stuck are for I2C chips, missing and org for 93Cxx; the others for every chip. Only the
// simulated socket reads the file: nothing a real adapter reaches can take it up.
class SimChipFaults {
public:
    // Gives the chip the faults the file lists; nothing when there is no file. Returns what it
    // gave ("write-protected, 1 stuck cell"), empty for none. Throws std::runtime_error naming
    // the file and the line it cannot read or understand.
    static std::string apply(const std::filesystem::path &path, SimChip &chip);
    // The same for a SPI chip, whose faults are its contact's and its bus's.
    static std::string applyToSpi(const std::filesystem::path &path, SimContact &contact, SimBusIntruder &intruder);
    // The same for a 93Cxx, which may also be missing from its socket or organised otherwise.
    static std::string applyToMicrowire(const std::filesystem::path &path, SimContact &contact,
                                        SimBusIntruder &intruder, MicrowireSocketFaults &socket);
};
