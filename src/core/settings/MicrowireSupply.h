#pragma once

#include <optional>
#include <string>

// The supply a 93Cxx part runs at, as the user states it (a CH341A board's jumper gives 3.3 or
// 5 V): some parts take ERAL and WRAL only from 4.5 V, so below it a change goes word by word.
// Kavlet.INI's [Microwire] Supply= and kavlet-cli's --supply say it the same way, in volts.
class MicrowireSupply {
public:
    // What is assumed when nobody says: the lower jumper setting, where every part works word by word.
    static constexpr unsigned kDefaultMillivolts = 3300;

    // "3.3" -> 3300; nothing for text that is not a number of volts from 1.8 to 5.5.
    static std::optional<unsigned> parse(const std::string &volts);
    // 3300 -> "3.3", 5000 -> "5"
    static std::string text(unsigned millivolts);
    // What parse() takes, for messages.
    static std::string form();
};
