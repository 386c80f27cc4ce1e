#include "SimChipFaults.h"

#include "SimChip.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

namespace {

struct Stuck {
    uint32_t address;
    uint8_t mask;
    uint8_t level;
};

struct Faults {
    bool writeProtect = false;
    bool missing = false;
    unsigned orgBits = 0;
    std::vector<Stuck> stuck;
    SimContact contact;
    SimBusIntruder intruder;
};

enum class Family { I2c, Spi, Microwire };

std::runtime_error lineError(const std::filesystem::path &path, unsigned line, const std::string &text, Family family)
{
    return std::runtime_error("cannot use " + path.string() + " line " + std::to_string(line) + " ('" + text + "'): "
                              + (family == Family::I2c ? "write-protect, stuck ADDRESS BITS LEVELS (hex), "
                                 : family == Family::Microwire ? "missing, org 8|16, " : "")
                              + "bad-contact ONE-IN [SEED], floating, stuck-low, late-bit or second-master EVERY [SEED] expected");
}

bool number(const std::string &word, int base, unsigned long long limit, unsigned long long &value)
{
    const char *digits = base == 16 ? "0123456789abcdefABCDEF" : "0123456789";
    if (word.empty() || word.size() > (base == 16 ? 8u : 12u) || word.find_first_not_of(digits) != std::string::npos)
        return false;
    value = std::stoull(word, nullptr, base);
    return value <= limit;
}

// "1000" or "1000 7": how often, and the seed (1 unless given).
bool rateAndSeed(std::istringstream &words, unsigned long long &rate, unsigned long long &seed)
{
    std::string rateText, seedText, extra;
    seed = 1;
    if (!(words >> rateText) || !number(rateText, 10, ~0ull, rate) || rate == 0)
        return false;
    return !(words >> seedText) || (number(seedText, 10, 0xFFFFFFFF, seed) && !(words >> extra));
}

// The faults of every chip, its contact's and its bus's; false for a line that is none of them.
bool contactFault(const std::string &kind, std::istringstream &words, Faults &faults)
{
    SimContact &contact = faults.contact;
    std::string extra;
    if (kind == "floating" || kind == "stuck-low" || kind == "late-bit") {
        if (words >> extra)
            return false;
        contact = kind == "floating" ? SimContact::floating() : kind == "stuck-low" ? SimContact::stuckLow() : SimContact::late();
        return true;
    }
    unsigned long long rate = 0, seed = 1;
    if ((kind != "bad-contact" && kind != "second-master") || !rateAndSeed(words, rate, seed))
        return false;
    if (kind == "bad-contact")
        contact = SimContact::flaky(rate, static_cast<uint32_t>(seed));
    else
        faults.intruder = SimBusIntruder(rate, static_cast<uint32_t>(seed));
    return true;
}

bool i2cFault(const std::string &kind, std::istringstream &words, uint32_t size, Faults &faults)
{
    std::string address, mask, level, extra;
    unsigned long long a = 0, m = 0, l = 0;
    if (kind == "write-protect" && !(words >> extra)) {
        faults.writeProtect = true;
        return true;
    }
    if (kind == "stuck" && words >> address >> mask >> level && !(words >> extra) && number(address, 16, size - 1, a)
        && number(mask, 16, 0xFF, m) && number(level, 16, 0xFF, l)) {
        faults.stuck.push_back({static_cast<uint32_t>(a), static_cast<uint8_t>(m), static_cast<uint8_t>(l)});
        return true;
    }
    return false;
}

bool microwireFault(const std::string &kind, std::istringstream &words, Faults &faults)
{
    std::string bits, extra;
    if (kind == "missing" && !(words >> extra)) {
        faults.missing = true;
        return true;
    }
    if (kind == "org" && words >> bits && !(words >> extra) && (bits == "8" || bits == "16")) {
        faults.orgBits = bits == "8" ? 8 : 16;
        return true;
    }
    return false;
}

// size: an I2C chip's, for its stuck cells.
Faults readFaults(const std::filesystem::path &path, Family family, uint32_t size, bool &found)
{
    Faults faults;
    std::error_code missing;
    found = std::filesystem::exists(path, missing) || missing;
    if (!found)
        return faults;
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    std::string text;
    for (unsigned line = 1; std::getline(file, text); ++line) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string kind;
        if (!(words >> kind))
            continue;
        const bool shared = kind == "bad-contact" || kind == "floating" || kind == "stuck-low" || kind == "late-bit"
                            || kind == "second-master";
        const bool taken = (family == Family::Microwire && microwireFault(kind, words, faults))
                           || (shared ? contactFault(kind, words, faults)
                                      : family == Family::I2c && i2cFault(kind, words, size, faults));
        if (!taken)
            throw lineError(path, line, text, family);
    }
    if (file.bad())
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    return faults;
}

void add(std::string &given, const std::string &part)
{
    if (!part.empty())
        given += (given.empty() ? "" : ", ") + part;
}

} // namespace

std::string SimChipFaults::apply(const std::filesystem::path &path, SimChip &chip)
{
    bool found = false;
    Faults faults = readFaults(path, Family::I2c, static_cast<uint32_t>(chip.size()), found);
    if (!found)
        return {};
    chip.setWriteProtected(faults.writeProtect);
    for (const Stuck &stuck : faults.stuck)
        chip.setStuckBits(stuck.address, stuck.mask, stuck.level);
    // Nothing drives a floating line low, the acknowledge included.
    chip.setNeverAcknowledge(faults.contact.kind() == SimContact::Kind::Floating);
    std::string given = faults.writeProtect ? "write-protected" : "";
    const size_t stuckCells = faults.stuck.size();
    if (stuckCells > 0)
        add(given, std::to_string(stuckCells) + (stuckCells == 1 ? " stuck cell" : " stuck cells"));
    add(given, faults.contact.text());
    add(given, faults.intruder.text());
    chip.setContact(std::move(faults.contact));
    chip.setIntruder(std::move(faults.intruder));
    return given;
}

std::string SimChipFaults::applyToSpi(const std::filesystem::path &path, SimContact &contact, SimBusIntruder &intruder)
{
    bool found = false;
    Faults faults = readFaults(path, Family::Spi, 0, found);
    contact = std::move(faults.contact);
    intruder = std::move(faults.intruder);
    std::string given = contact.text();
    add(given, intruder.text());
    return given;
}

std::string SimChipFaults::applyToMicrowire(const std::filesystem::path &path, SimContact &contact,
                                            SimBusIntruder &intruder, MicrowireSocketFaults &socket)
{
    bool found = false;
    Faults faults = readFaults(path, Family::Microwire, 0, found);
    socket = {faults.missing, faults.orgBits};
    contact = std::move(faults.contact);
    intruder = std::move(faults.intruder);
    std::string given = faults.missing ? "no part in the socket" : "";
    if (faults.orgBits)
        add(given, "the ORG pin set to x" + std::to_string(faults.orgBits));
    add(given, contact.text());
    add(given, intruder.text());
    return given;
}
