#include "SimChipFaults.h"

#include "SimChip.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace {

std::runtime_error lineError(const std::filesystem::path &path, unsigned line, const std::string &text)
{
    return std::runtime_error("cannot use " + path.string() + " line " + std::to_string(line) + " ('" + text
                              + "'): write-protect or stuck ADDRESS BITS LEVELS (hex) expected");
}

bool hexNumber(const std::string &word, unsigned long limit, unsigned long &value)
{
    if (word.empty() || word.size() > 8 || word.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
        return false;
    value = std::stoul(word, nullptr, 16);
    return value <= limit;
}

} // namespace

std::string SimChipFaults::apply(const std::filesystem::path &path, SimChip &chip)
{
    std::error_code missing;
    if (!std::filesystem::exists(path, missing) && !missing)
        return {};
    std::ifstream file(path);
    if (!file)
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    bool writeProtect = false;
    unsigned stuckCells = 0;
    std::string text;
    for (unsigned line = 1; std::getline(file, text); ++line) {
        std::istringstream words(text.substr(0, text.find('#')));
        std::string kind;
        if (!(words >> kind))
            continue;
        std::string address, mask, level, extra;
        unsigned long a = 0, m = 0, l = 0;
        if (kind == "write-protect" && !(words >> extra)) {
            writeProtect = true;
        } else if (kind == "stuck" && words >> address >> mask >> level && !(words >> extra)
                   && hexNumber(address, chip.size() - 1, a) && hexNumber(mask, 0xFF, m) && hexNumber(level, 0xFF, l)) {
            chip.setStuckBits(static_cast<uint32_t>(a), static_cast<uint8_t>(m), static_cast<uint8_t>(l));
            ++stuckCells;
        } else {
            throw lineError(path, line, text);
        }
    }
    if (file.bad())
        throw std::runtime_error("cannot read " + path.string() + ": " + std::strerror(errno));
    chip.setWriteProtected(writeProtect);
    std::string given = writeProtect ? "write-protected" : "";
    if (stuckCells > 0)
        given += (given.empty() ? "" : ", ") + std::to_string(stuckCells) + (stuckCells == 1 ? " stuck cell" : " stuck cells");
    return given;
}
