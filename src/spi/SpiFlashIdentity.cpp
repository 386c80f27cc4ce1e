#include "SpiFlashIdentity.h"

#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlash.h"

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
    const bool answersSfdp = sfdp_.has_value();
    const SpiFlashType *entry = byName ? SpiChipTable::flashByName(named) : SpiChipTable::flashById(jedecId_, answersSfdp);
    if (byName && !entry)
        throw SpiError("the chip table has no SPI flash named " + named);
    if (byName && entry->jedecId != jedecId_) {
        if (const SpiFlashType *other = SpiChipTable::flashById(jedecId_, answersSfdp))
            throw SpiError("the chip answers JEDEC ID " + jedecIdText() + ", a " + other->name + "'s, not a " + entry->name
                           + "'s (" + entry->jedecIdText() + ")");
        note_ = "the chip answers JEDEC ID " + jedecIdText() + ", not a " + entry->name + "'s (" + entry->jedecIdText()
                + "); driven as a " + entry->name + " as named";
    }
    // Asked for by SFDP, a part without a table still has the chip table's geometry.
    if (entry && entry->size != 0 && (named != kSfdpOnly || !sfdp_)) {
        type_ = *entry;
        return;
    }
    if (!sfdp_) {
        const std::string what = entry ? "a " + entry->name + " whose geometry the chip table leaves to SFDP"
                                       : "a flash the chip table does not know";
        throw SpiError("the chip answers JEDEC ID " + jedecIdText() + ", " + what + ", and " + sfdpProblem_
                       + (entry ? std::string() : "; name the part if you know it (--device)"));
    }
    type_ = sfdp_->type(entry ? entry->name : "SPI flash " + jedecIdText(), jedecId_);
    if (entry) {
        type_.status = entry->status;
        type_.changesRefused = entry->changesRefused;
    }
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
