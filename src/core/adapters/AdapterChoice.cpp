#include "AdapterChoice.h"

#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "PortChipAccess.h"
#include "Spi25ChipAccess.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

std::unique_ptr<ChipAccess> AdapterChoice::chipAccess(const DeviceEntry &entry, bool fast, bool unprotect,
                                                      std::string *note) const
{
    if (entry.spi) {
        std::string clockNote;
        settledSpiSide(&clockNote);
        if (note)
            *note = clockNote;
        if (entry.spiEeprom)
            return std::make_unique<Spi25ChipAccess>(spi, *entry.spiEeprom, unprotect);
        const SpiFlashIdentity identity = SpiFlashIdentity::identify(*spi, entry.name);
        if (note && !identity.note().empty())
            *note += (note->empty() ? "" : "; ") + identity.note();
        return std::make_unique<SpiFlashChipAccess>(spi, identity.type(), unprotect);
    }
    const EepromChipAccess::Mode mode = fast ? EepromChipAccess::Mode::Fast : EepromChipAccess::Mode::Bytes;
    if (!master && entry.classic() && !fast)
        return std::make_unique<PortChipAccess>();
    return std::make_unique<EepromChipAccess>(i2cMaster(), *entry.type, mode);
}

SpiMaster &AdapterChoice::spiSide() const
{
    if (!spi)
        throw SpiError("the adapter in use has no SPI side (" + statusText
                       + "): SPI memories go on a CH341A (--adapter ch341), a CH347 (--adapter ch347), a Linux "
                         "SPI bus (--adapter spidev:B.C) or their simulators (simulator:ch341, simulator:ch347, "
                         "simulator:spidev)");
    return *spi;
}

SpiMaster &AdapterChoice::settledSpiSide(std::string *note) const
{
    SpiMaster &side = spiSide();
    if (settleSpiClock) {
        const std::string found = settleSpiClock();
        if (note)
            *note = found;
    }
    return side;
}

std::shared_ptr<I2cMaster> AdapterChoice::i2cMaster() const
{
    if (master)
        return master;
    return std::make_shared<BitBangMaster>();
}
