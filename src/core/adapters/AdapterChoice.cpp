#include "AdapterChoice.h"

#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "PortChipAccess.h"

std::unique_ptr<ChipAccess> AdapterChoice::chipAccess(const DeviceEntry &entry, bool fast) const
{
    const EepromChipAccess::Mode mode = fast ? EepromChipAccess::Mode::Fast : EepromChipAccess::Mode::Bytes;
    if (!master && entry.classic() && !fast)
        return std::make_unique<PortChipAccess>();
    return std::make_unique<EepromChipAccess>(i2cMaster(), *entry.type, mode);
}

std::shared_ptr<I2cMaster> AdapterChoice::i2cMaster() const
{
    if (master)
        return master;
    return std::make_shared<BitBangMaster>();
}
