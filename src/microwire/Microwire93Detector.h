#pragma once

#include <optional>
#include <string>

class MicrowireMaster;

// Which 93Cxx answers, read only. A READ clocked one bit at a time shows after how many address
// bits DO drives the dummy 0: 6 or 7 a 93C46 (x16 or x8), 8 or 9 a 93C56 or 93C66, 10 or 11 a
// 93C76 or 93C86. The smaller of a pair leaves its top address bit "don't care", so its upper
// half repeats its lower: halves that differ make the larger part sure; equal halves leave both
// possible (a blank or repeated larger part reads alike).
class Microwire93Detector {
public:
    struct Detection {
        std::optional<unsigned> addressBits; // none: nothing drives the dummy 0
        std::string parts;                   // "93C66 (x16)" or "93C56 (x16) or 93C66 (x16)"
        std::string note;                    // what reading could not settle
    };

    static Detection detect(MicrowireMaster &master);
    // One line for the report.
    static std::string describe(const Detection &detection);
};
