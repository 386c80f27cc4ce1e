#include "SpiFlashIdentity.h"

#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlash.h"
#include "SpiFlashCandidates.h"

#include <cstdio>

SpiFlashIdentity SpiFlashIdentity::identify(SpiMaster &master, const std::string &named)
{
    SpiFlashIdentity identity;
    identity.jedecId_ = SpiFlash::readJedecId(master);
    try {
        identity.sfdp_ = SpiFlash::readSfdp(master, identity.jedecId_);
    } catch (const SpiError &error) {
        identity.sfdpProblem_ = error.what();
    }
    identity.chooseType(named);
    return identity;
}

std::string SpiFlashIdentity::jedecIdText() const
{
    SpiFlashType plain;
    plain.jedecId = jedecId_;
    const std::string maker = SpiChipTable::makerOf(jedecId_[0]);
    return plain.jedecIdText() + (maker.empty() ? "" : " (" + maker + ")");
}

void SpiFlashIdentity::chooseType(const std::string &named)
{
    const bool byName = !named.empty() && named != kSfdpOnly;
    const SpiFlashCandidates candidates(jedecId_, sfdp_.has_value());
    std::optional<SpiFlashType> entry;
    if (byName)
        entry = namedEntry(named, candidates);
    else if (!candidates.parts().empty())
        entry = candidateEntry(candidates);
    // Asked for by SFDP, a part without a table still has the chip table's geometry.
    if (entry && entry->size != 0 && (named != kSfdpOnly || !sfdp_)) {
        type_ = *entry;
        return;
    }
    if (!sfdp_) {
        const std::string what = entry ? "a " + entry->name + " whose geometry the chip table leaves to SFDP"
                                       : "a flash the chip table does not know";
        // The part named has SFDP, so the chip is an older one of its ID, if the table has one.
        const bool older = entry && !candidates.parts().empty() && !candidates.parts().front()->sfdp;
        throw SpiError("the chip answers JEDEC ID " + jedecIdText() + ", " + what + ", and " + sfdpProblem_
                       + (older ? "; without SFDP, that ID is " + candidates.names("or") + " (--device)"
                                : entry ? std::string() : "; name the part if you know it (--device)"));
    }
    type_ = sfdp_->type(entry ? entry->name : "SPI flash " + jedecIdText(), jedecId_);
    if (entry) {
        type_.status = entry->status;
        type_.blockProtectionBytes = entry->blockProtectionBytes;
        // The table's own doubts stay.
        if (!entry->changesRefused.empty())
            type_.changesRefused = entry->changesRefused;
    }
}

SpiFlashType SpiFlashIdentity::namedEntry(const std::string &named, const SpiFlashCandidates &candidates)
{
    const SpiFlashType *entry = SpiChipTable::flashByName(named);
    if (!entry)
        throw SpiError("the chip table has no SPI flash named " + named);
    if (entry->jedecId != jedecId_) {
        if (!candidates.parts().empty())
            throw SpiError("the chip answers JEDEC ID " + jedecIdText() + ", a " + candidates.parts().front()->name
                           + "'s, not a " + entry->name + "'s (" + entry->jedecIdText() + ")");
        note_ = "the chip answers JEDEC ID " + jedecIdText() + ", not a " + entry->name + "'s (" + entry->jedecIdText()
                + "); driven as a " + entry->name + " as named";
    }
    return *entry;
}

// Several parts of one ID: where a change would go alike on each, it goes; else it waits until
// the user names the part, and until then the chip is read as the first.
SpiFlashType SpiFlashIdentity::candidateEntry(const SpiFlashCandidates &candidates)
{
    SpiFlashType entry = candidates.first();
    if (candidates.parts().size() == 1)
        return entry;
    const std::string answers = "the chip answers JEDEC ID " + jedecIdText() + (sfdp_ ? " with" : " without")
                                + " an SFDP table, as " + candidates.names("and") + " do";
    const std::string differences = candidates.differences();
    if (differences.empty()) {
        note_ = "the chip may be " + candidates.names("or") + ", alike for a change: driven as the " + entry.name;
        parts_ = answers + "; they agree on everything a change uses: driven as the " + entry.name;
        return entry;
    }
    note_ = "the chip may be " + candidates.names("or") + ": read as the " + entry.name + " until the part is named";
    entry.changesRefused = answers + ", and they differ in what a change uses (" + differences
                           + "): name the part printed on the chip (--device NAME, or the SPI menu) to change it";
    parts_ = entry.changesRefused;
    return entry;
}

std::vector<std::string> SpiFlashIdentity::describe() const
{
    std::string geometry = "JEDEC ID " + jedecIdText() + ": " + type_.name + ", " + std::to_string(type_.size / 1024)
                           + " KB, page " + std::to_string(type_.pageSize) + " bytes, erase";
    const char *separator = " ";
    for (const SpiEraseCommand &erase : type_.eraseCommands) {
        char opcode[8];
        std::snprintf(opcode, sizeof opcode, "%02Xh", erase.opcode);
        geometry += separator + std::to_string(erase.size / 1024) + " KB (" + opcode + ")";
        separator = ", ";
    }
    geometry += type_.reachText().empty() ? ", 3-byte addresses" : ", " + type_.reachText();
    std::vector<std::string> lines{geometry, sfdp_ ? sfdp_->describe() : "no SFDP: " + sfdpProblem_};
    if (!note_.empty())
        lines.push_back(note_);
    if (!type_.changesRefused.empty())
        lines.push_back(type_.changesRefused);
    return lines;
}
