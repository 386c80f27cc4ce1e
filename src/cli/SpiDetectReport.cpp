#include "SpiDetectReport.h"

#include "SfdpTable.h"
#include "Spi25Eeprom.h"
#include "Spi25Shape.h"
#include "SpiChipTable.h"
#include "SpiError.h"
#include "SpiFlash.h"
#include "SpiFlashType.h"
#include "SpiStatusRegister.h"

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
    const SpiFlashType *entry = SpiChipTable::flashById(id);
    out << "SPI JEDEC ID: " << plain.jedecIdText() << (maker.empty() ? " (maker not known)" : " (" + maker + ")")
        << (entry ? ", a " + entry->name : std::string(", not in the chip table")) << '\n';
    try {
        out << "SPI " << SpiFlash::readSfdp(master, id).describe() << '\n';
    } catch (const SpiError &error) {
        out << "SPI SFDP: none usable (" << error.what() << ")"
            << (entry && entry->size ? "; the chip table gives its geometry" : "") << '\n';
    }
    SpiStatusRegister status(master, entry ? entry->status : plain.status);
    const uint8_t value = status.read();
    const std::string protection = status.protection(value);
    out << "SPI " << status.text(value) << ": "
        << (protection.empty() ? std::string("no block is protected")
                               : protection + ". " + SpiStatusRegister::kUnprotectRemedy)
        << '\n';
}
