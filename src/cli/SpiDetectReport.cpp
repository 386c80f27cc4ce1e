#include "SpiDetectReport.h"

#include "SfdpTable.h"
#include "Spi25Eeprom.h"
#include "Spi25Shape.h"
#include "SpiBlockProtection.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlash.h"
#include "SpiFlashCandidates.h"
#include "SpiFlashIdentity.h"
#include "SpiFlashType.h"
#include "SpiStatusRegister.h"

#include <optional>

void SpiDetectReport::print(std::ostream &out, SpiMaster &master)
{
    std::array<uint8_t, 3> id{};
    try {
        id = SpiFlash::readJedecId(master);
    } catch (const SpiError &error) {
        if (Spi25Eeprom::latch(master).follows()) {
            out << "SPI: no JEDEC ID, but the status register's write enable latch follows WREN and WRDI: a 25xx "
                   "EEPROM: "
                << Spi25Shape::measure(master).describe() << " (name it with --device)\n";
            return;
        }
        out << "SPI: " << error.what() << " (JEDEC ID read as all 00 or all FF; a 25xx EEPROM has no ID and "
            << "answers so too: name it with --device)\n";
        return;
    }
    SpiFlashType plain;
    plain.jedecId = id;
    const std::string maker = SpiChipTable::makerOf(id[0]);
    // Each line is made whole before it goes out: a read that fails leaves no half line.
    std::optional<SfdpTable> sfdp;
    std::string sfdpLine;
    try {
        sfdp = SpiFlash::readSfdp(master, id);
        sfdpLine = "SPI " + sfdp->describe();
    } catch (const SpiError &error) {
        sfdpLine = "SPI SFDP: none usable (" + std::string(error.what()) + ")";
    }
    const SpiFlashCandidates candidates(id, sfdp.has_value());
    const SpiFlashType *entry = candidates.parts().empty() ? nullptr : candidates.parts().front();
    out << "SPI JEDEC ID: " << plain.jedecIdText() << (maker.empty() ? " (maker not known)" : " (" + maker + ")")
        << partsText(candidates) << '\n';
    out << sfdpLine << (!sfdp && entry && entry->size ? "; the chip table gives its geometry" : "") << '\n';
    if (entry && sfdp)
        printSizeDisagreement(out, *entry, *sfdp);
    printReach(out, entry, sfdp, id);
    SpiStatusRegister status(master, entry ? entry->status : plain.status);
    const uint8_t value = status.read();
    const std::string protection = status.protection(value);
    out << "SPI " << status.text(value) << ": "
        << (protection.empty() ? std::string("no block is protected")
                               : protection + ". " + SpiStatusRegister::kUnprotectRemedy)
        << '\n';
    if (entry && entry->blockProtectionBytes) {
        SpiBlockProtection blocks(master, entry->blockProtectionBytes);
        const std::string locked = blocks.protection(blocks.read());
        out << "SPI block protection: "
            << (locked.empty() ? std::string("no block is locked") : locked + ". " + SpiStatusRegister::kUnprotectRemedy)
            << '\n';
    }
}

// The part the ID names, or every part it may be and whether a change must wait for its name.
std::string SpiDetectReport::partsText(const SpiFlashCandidates &candidates)
{
    if (candidates.parts().empty())
        return ", not in the chip table";
    if (candidates.parts().size() == 1)
        return ", a " + candidates.parts().front()->name;
    const std::string differences = candidates.differences();
    if (differences.empty())
        return ", " + candidates.names("or") + ", alike in everything a change uses";
    return ", " + candidates.names("or") + ", which differ in what a change uses (" + differences
           + "): name the part printed on the chip with --device to change it";
}

// A chip that answers a known part's ID but describes another size is a relabelled part, or a
// larger one of the same maker's: the user must know which size a run would go by.
void SpiDetectReport::printSizeDisagreement(std::ostream &out, const SpiFlashType &entry, const SfdpTable &sfdp)
{
    if (entry.size == 0 || entry.size == sfdp.size())
        return;
    const std::string table = SfdpTable::sizeText(entry.size);
    const std::string described = SfdpTable::sizeText(sfdp.size());
    out << "SPI size: the chip table and the chip disagree: a " << entry.name << " holds " << table
        << ", its SFDP table says " << described << ". --device " << entry.name << " goes by the chip table's "
        << table << " and would "
        << (entry.size < sfdp.size() ? "reach only the first " + table + " of the chip"
                                     : "run past the chip's end, where its addresses wrap to its start")
        << "; --device " << SpiFlashIdentity::kSfdpOnly << " goes by SFDP's " << described << '\n';
}

// How a chip over 16 MB would be driven past it: as the chip table's entry says, else as its
// SFDP table does (a table that cannot say has its own line already).
void SpiDetectReport::printReach(std::ostream &out, const SpiFlashType *entry, const std::optional<SfdpTable> &sfdp,
                                 const std::array<uint8_t, 3> &id)
{
    std::optional<SpiFlashType> driven;
    std::string from;
    if (entry && entry->size) {
        driven = *entry;
        from = "the chip table's " + entry->name;
    } else if (sfdp) {
        try {
            driven = sfdp->type("", id);
            from = "its SFDP table";
        } catch (const SpiError &) {
        }
    }
    if (driven && !driven->reachText().empty())
        out << "SPI addresses: " << driven->reachText() << " (" << from << ")\n";
}
