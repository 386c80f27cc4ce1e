#pragma once

#include <ostream>

class CliOptions;

// kavlet-cli check: whether the connection to the chip can be trusted, without writing. Prints
// what each read showed and, when reads disagree, the patterns with their likely causes.
class CheckCommand {
public:
    // Whether every read agreed.
    static bool run(const CliOptions &options, std::ostream &out, std::ostream &err, bool progress);
};
