#include "Microwire93Detector.h"

#include "Microwire93Eeprom.h"

#include <vector>

namespace {

// The larger part of the pair that takes this many address bits, or the 93C46.
Microwire93Type largestTaking(unsigned bits)
{
    for (const char *name : {"93C86", "93C66", "93C46"}) {
        for (unsigned wordBits : {8u, 16u}) {
            const Microwire93Type type = Microwire93Type::byName(name, wordBits);
            if (type.addressBits == bits)
                return type;
        }
    }
    return {};
}

} // namespace

Microwire93Detector::Detection Microwire93Detector::detect(MicrowireMaster &master)
{
    Detection detection;
    Microwire93Type probing = Microwire93Type::byName("93C46", 8);
    detection.addressBits = Microwire93Eeprom(master, probing).probeAddressBits();
    if (!detection.addressBits)
        return detection;
    detection.parts = Microwire93Type::takingAddressBits(*detection.addressBits);
    const Microwire93Type larger = largestTaking(*detection.addressBits);
    if (detection.parts.empty() || larger.name == "93C46")
        return detection;
    Microwire93Eeprom eeprom(master, larger);
    std::vector<uint8_t> low(larger.size / 2), high(larger.size / 2);
    eeprom.read(0, larger.words() / 2, low.data());
    eeprom.read(larger.words() / 2, larger.words() / 2, high.data());
    if (low != high) {
        detection.parts = larger.title();
        return detection;
    }
    detection.note = "its halves read alike, as a smaller part's do (its top address bit is \"don't care\"), and as a "
                     + larger.name + " does whose halves hold the same: reading cannot tell them apart";
    return detection;
}

std::string Microwire93Detector::describe(const Detection &detection)
{
    if (!detection.addressBits)
        return "Microwire: no part answers (DO never drives a READ's dummy 0)";
    if (detection.parts.empty())
        return "Microwire: DO reads 0 after " + std::to_string(*detection.addressBits)
               + " address bits of a READ, which no 93Cxx takes: DO looks held low";
    std::string text = "Microwire: a part answers a READ after " + std::to_string(*detection.addressBits)
                       + " address bits: a " + detection.parts;
    if (!detection.note.empty())
        text += "; " + detection.note;
    return text;
}
