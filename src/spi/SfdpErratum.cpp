#include "SfdpErratum.h"

#include <algorithm>
#include <vector>

namespace {

SfdpErratum erratum(std::array<uint8_t, 3> id, const char *parts, const char *source)
{
    SfdpErratum entry{};
    entry.jedecId = id;
    entry.parts = parts;
    entry.source = source;
    return entry;
}

const std::vector<SfdpErratum> &all()
{
    static const std::vector<SfdpErratum> entries = [] {
        std::vector<SfdpErratum> list;
        // Their BFPT says 3-byte addresses only; the datasheets' instruction tables list the
        // 4-byte address read, program and erases, and Linux's issi.c overrides the table so.
        for (std::array<uint8_t, 3> id : {std::array<uint8_t, 3>{0x9D, 0x60, 0x19}, {0x9D, 0x70, 0x19}}) {
            list.push_back(erratum(id, "IS25LP256/IS25WP256",
                                   "ISSI IS25LP256 and IS25WP256 datasheets (4-byte instructions); Linux "
                                   "drivers/mtd/spi-nor/issi.c, is25lp256 post-BFPT fixup"));
            list.back().takesFourByteOpcodes = true;
        }
        // S25FL-S: B7h is the bank register access there, not a 4-byte address mode; the
        // 4-byte opcodes 13h, 12h, 21h and DCh are its way past 16 MB. P4E (20h, 21h) erases
        // only the parameter sectors, and Linux's spansion.c gives these parts no 4 KB erase.
        for (std::array<uint8_t, 3> id : {std::array<uint8_t, 3>{0x01, 0x02, 0x19}, {0x01, 0x02, 0x20}}) {
            list.push_back(erratum(id, "S25FL256S/S25FL512S",
                                   "Cypress S25FL256S and S25FL512S datasheets, command set (4READ, 4PP, 4P4E, 4SE; "
                                   "BRAC B7h; P4E for the parameter sectors); Linux drivers/mtd/spi-nor/spansion.c"));
            list.back().fourByteOpcodesOnly = true;
            list.back().fourKbInParameterSectorsOnly = true;
        }
        // Two or four stacked dies: the bulk erase is not supported, the die erase C4h is.
        for (std::array<uint8_t, 3> id : {std::array<uint8_t, 3>{0x20, 0xBA, 0x21}, {0x20, 0xBB, 0x21},
                                          {0x20, 0xBA, 0x22}, {0x20, 0xBB, 0x22}}) {
            list.push_back(erratum(id, "MT25QL01G/MT25QU01G/MT25QL02G/MT25QU02G, N25Q00AA",
                                   "Micron MT25Q 1Gb and 2Gb datasheets (DIE ERASE C4h); Linux "
                                   "drivers/mtd/spi-nor/micron-st.c, NO_CHIP_ERASE"));
            list.back().noChipErase = true;
        }
        return list;
    }();
    return entries;
}

} // namespace

const SfdpErratum *SfdpErratum::find(const std::array<uint8_t, 3> &jedecId)
{
    const std::vector<SfdpErratum> &entries = all();
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [&](const SfdpErratum &entry) { return entry.jedecId == jedecId; });
    return found == entries.end() ? nullptr : &*found;
}
