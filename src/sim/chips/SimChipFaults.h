#pragma once

#include <filesystem>
#include <string>

class SimChip;

// Faults a test gives a simulated chip, kept in a text file beside its contents (24C02.faults),
// one a line, numbers in hex, '#' starting a comment:
//   write-protect       its WP pin held high: it acknowledges writes and keeps its contents
//   stuck 01F0 81 01    the bits 81 of cell 01F0 keep the levels 01 whatever is written
// Only the simulated socket reads it: nothing a real adapter reaches can take it up.
class SimChipFaults {
public:
    // Gives the chip the faults the file lists; nothing when there is no file. Returns what it
    // gave ("write-protected, 1 stuck cell"), empty for none. Throws std::runtime_error naming
    // the file and the line it cannot read or understand.
    static std::string apply(const std::filesystem::path &path, SimChip &chip);
};
