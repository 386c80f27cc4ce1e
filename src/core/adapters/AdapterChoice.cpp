#include "AdapterChoice.h"

#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "Microwire93ChipAccess.h"
#include "MicrowireError.h"
#include "PortChipAccess.h"
#include "Spi25ChipAccess.h"
#include "SpiError.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

std::unique_ptr<ChipAccess> AdapterChoice::chipAccess(const DeviceEntry &entry, bool fast, bool unprotect,
                                                      std::string *note) const
{
    if (entry.spi) {
        spiSide();
        if (entry.spiEeprom)
            return std::make_unique<Spi25ChipAccess>(spi, *entry.spiEeprom, unprotect);
        const SpiFlashIdentity identity = SpiFlashIdentity::identify(*spi, entry.name);
        if (note)
            *note = identity.note();
        return std::make_unique<SpiFlashChipAccess>(spi, identity.type(), unprotect);
    }
    if (entry.microwire) {
        checkMicrowireSide();
        return std::make_unique<Microwire93ChipAccess>(microwire, *entry.microwire, supplyMillivolts);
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
                       + "): SPI memories go on a CH341A (--adapter ch341), a Linux SPI bus (--adapter "
                         "spidev:B.C) or their simulators (simulator:ch341, simulator:spidev)");
    return *spi;
}

void AdapterChoice::checkMicrowireSide() const
{
    if (!microwire)
        throw MicrowireError("the adapter in use has no Microwire side (" + statusText
                             + "): 93Cxx parts go on a CH341A with a 93xx adapter (--adapter ch341), a Linux SPI bus "
                               "(--adapter spidev:B.C) or their simulators (simulator:ch341, simulator:spidev)");
}

std::shared_ptr<I2cMaster> AdapterChoice::i2cMaster() const
{
    if (master)
        return master;
    return std::make_shared<BitBangMaster>();
}
