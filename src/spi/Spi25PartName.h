#pragma once

#include "Spi25Type.h"

#include <string>
#include <vector>

// A 25xx EEPROM's name as printed on it, ordering suffix and all (25LC640AT-I/SN,
// CAT25256VI-GT3, M95256-WMN6TP), to the part it names. What follows a part's name from a '-' or
// '/' on, or from a letter, is package, temperature and packing, and is left out; but where
// other parts' names go on from that name with letters, the letter picks the part (25LC080A,
// 25LC080B), so it is never taken for a suffix there. Case is ignored.
class Spi25PartName {
public:
    struct Match {
        const Spi25Type *part = nullptr;
        // Without a part: the names that are the printed one's number with letters after it
        // (25LC080-I/SN: 25LC080A to 25LC080D), one a part, in the parts' order.
        std::vector<std::string> candidates;
    };

    static Match find(const std::string &printed, const std::vector<Spi25Type> &parts);
    // Why a name with candidates names no part, and what to give instead.
    static std::string refusal(const std::string &printed, const std::vector<std::string> &candidates);
    // "25LC080A, 25LC080B or 25LC080C"
    static std::string oneOf(const std::vector<std::string> &names);
};
