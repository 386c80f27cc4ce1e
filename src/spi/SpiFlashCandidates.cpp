#include "SpiFlashCandidates.h"

#include "SfdpTable.h"
#include "SpiChipTable.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <utility>

namespace {

std::string hex(uint8_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

std::string erasesOf(const SpiFlashType &type)
{
    std::string text;
    for (const SpiEraseCommand &erase : type.eraseCommands)
        text += (text.empty() ? "" : ", ") + SfdpTable::sizeText(erase.size) + " (" + hex(erase.opcode) + ")";
    if (type.chipEraseMaxTime.count() != 0)
        text += ", chip erase";
    return text.empty() ? "none" : text;
}

std::string protectionOf(const SpiFlashType &type)
{
    const SpiStatusRegister::Layout &status = type.status;
    std::string text = "bits " + hex(status.protectBits) + ", lock " + (status.lockBit ? hex(status.lockBit) : "none");
    if (status.globalBits)
        text += ", lifted all at once through " + hex(status.globalBits);
    return text;
}

// Everything a change goes by, aspect by aspect; the times only bound the waits.
std::vector<std::pair<const char *, std::string>> changeFacts(const SpiFlashType &type)
{
    return {{"size", SfdpTable::sizeText(type.size)},
            {"page", std::to_string(type.pageSize) + " bytes"},
            {"addresses", std::to_string(type.addressBytes) + " bytes" + (type.fourByteMode ? " in 4-byte mode" : "")},
            {"opcodes", "read " + hex(type.readOpcode) + ", program " + hex(type.programOpcode)},
            {"erase", erasesOf(type)},
            {"protection", protectionOf(type)},
            {"changes", type.changesRefused.empty() ? "made" : "refused"}};
}

} // namespace

SpiFlashCandidates::SpiFlashCandidates(const std::array<uint8_t, 3> &id, bool answersSfdp)
{
    std::vector<const SpiFlashType *> any;
    for (const SpiFlashType &type : SpiChipTable::flashes()) {
        if (type.jedecId != id)
            continue;
        any.push_back(&type);
        if (type.sfdp == answersSfdp)
            parts_.push_back(&type);
    }
    if (parts_.empty())
        parts_ = std::move(any);
}

std::string SpiFlashCandidates::names(const char *conjunction) const
{
    std::string text;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        if (i > 0)
            text += i + 1 == parts_.size() ? std::string(" ") + conjunction + " " : std::string(", ");
        text += "the " + parts_[i]->name;
    }
    return text;
}

std::string SpiFlashCandidates::differences() const
{
    if (parts_.size() < 2)
        return {};
    std::vector<std::vector<std::pair<const char *, std::string>>> facts;
    for (const SpiFlashType *part : parts_)
        facts.push_back(changeFacts(*part));
    std::string text;
    for (std::size_t aspect = 0; aspect < facts[0].size(); ++aspect) {
        const bool alike = std::all_of(facts.begin(), facts.end(),
                                       [&](const auto &other) { return other[aspect].second == facts[0][aspect].second; });
        if (alike)
            continue;
        text += std::string(text.empty() ? "" : "; ") + facts[0][aspect].first + ":";
        for (std::size_t i = 0; i < parts_.size(); ++i)
            text += std::string(i == 0 ? " " : ", ") + "the " + parts_[i]->name + "'s " + facts[i][aspect].second;
    }
    return text;
}

SpiFlashType SpiFlashCandidates::first() const
{
    if (parts_.empty())
        throw std::logic_error("no part answers this JEDEC ID");
    SpiFlashType type = *parts_.front();
    for (const SpiFlashType *part : parts_) {
        type.pageMaxTime = std::max(type.pageMaxTime, part->pageMaxTime);
        if (type.chipEraseMaxTime.count() != 0)
            type.chipEraseMaxTime = std::max(type.chipEraseMaxTime, part->chipEraseMaxTime);
        type.status.writeMaxTime = std::max(type.status.writeMaxTime, part->status.writeMaxTime);
        for (std::size_t i = 0; i < type.eraseCommands.size() && i < part->eraseCommands.size(); ++i) {
            if (part->eraseCommands[i].opcode == type.eraseCommands[i].opcode)
                type.eraseCommands[i].maxTime = std::max(type.eraseCommands[i].maxTime, part->eraseCommands[i].maxTime);
        }
    }
    return type;
}
