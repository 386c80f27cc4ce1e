#include "AdapterChoice.h"

#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "Microwire93ChipAccess.h"
#include "NoBusSideError.h"
#include "PortChipAccess.h"
#include "Spi25ChipAccess.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

std::unique_ptr<ChipAccess> AdapterChoice::chipAccess(const DeviceEntry &entry, bool fast, bool unprotect,
                                                      std::string *note, std::string *parts) const
{
    if (parts)
        parts->clear();
    if (entry.spi) {
        std::string clockNote;
        settledSpiSide(&clockNote);
        if (note)
            *note = clockNote;
        if (entry.spiEeprom) {
            auto eeprom = std::make_unique<Spi25ChipAccess>(spi, *entry.spiEeprom, unprotect);
            const std::string unmeasured = eeprom->identify();
            if (note && !unmeasured.empty())
                *note += (note->empty() ? "" : "; ") + unmeasured;
            return eeprom;
        }
        const SpiFlashIdentity identity = SpiFlashIdentity::identify(*spi, entry.name);
        if (note && !identity.note().empty())
            *note += (note->empty() ? "" : "; ") + identity.note();
        if (parts)
            *parts = identity.parts();
        return std::make_unique<SpiFlashChipAccess>(spi, identity.type(), unprotect);
    }
    if (entry.microwire) {
        requireMicrowireSide();
        return std::make_unique<Microwire93ChipAccess>(microwire, *entry.microwire, supplyMillivolts);
    }
    requireI2cSide();
    const EepromChipAccess::Mode mode = fast ? EepromChipAccess::Mode::Fast : EepromChipAccess::Mode::Bytes;
    if (!master && entry.classic() && !fast)
        return std::make_unique<PortChipAccess>();
    return std::make_unique<EepromChipAccess>(i2cMaster(), *entry.type, mode);
}

SpiMaster &AdapterChoice::spiSide() const
{
    if (!spi)
        throw NoBusSideError("the adapter in use has no SPI side (" + statusText
                             + "): SPI memories go on a CH341A (--adapter ch341), a CH347 (--adapter ch347), an "
                               "FTDI board (--adapter ftdi), a Linux SPI bus (--adapter spidev:B.C) or their "
                               "simulators (simulator:ch341, simulator:ch347, simulator:ftdi, simulator:spidev)");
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

void AdapterChoice::requireI2cSide() const
{
    if (!hasI2cSide())
        throw NoBusSideError("the adapter in use has no I2C side (" + statusText
                             + "): I2C memories go on a parallel port (--adapter ppdev or direct), a CH341A "
                               "(--adapter ch341), a CH347 (--adapter ch347), an FT232H (--adapter ftdi), a Linux "
                               "I2C bus (--adapter i2c-dev:N) or their simulators (simulator, simulator:ch341, "
                               "simulator:ch347, simulator:ftdi, simulator:i2c-dev)");
}

void AdapterChoice::requireMicrowireSide() const
{
    if (!microwire)
        throw NoBusSideError("the adapter in use has no Microwire side (" + statusText
                             + "): 93Cxx parts go on a CH341A with a 93xx adapter (--adapter ch341), a Linux SPI bus "
                               "(--adapter spidev:B.C) or their simulators (simulator:ch341, simulator:spidev)");
}

std::shared_ptr<I2cMaster> AdapterChoice::i2cMaster() const
{
    if (master)
        return master;
    return std::make_shared<BitBangMaster>();
}
