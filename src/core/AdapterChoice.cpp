/*
 * Picks the access object for a chip: an existing master is used first, a classic entry without
 * fast mode gets PortChipAccess, and the rest run over a new BitBangMaster.
 */
#include "AdapterChoice.h"

#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "EepromChipAccess.h"
#include "PortChipAccess.h"

std::unique_ptr<ChipAccess> AdapterChoice::chipAccess(const DeviceEntry &entry, bool fast) const
{
    const EepromChipAccess::Mode mode = fast ? EepromChipAccess::Mode::Fast : EepromChipAccess::Mode::Bytes;
    if (master)
        return std::make_unique<EepromChipAccess>(master, *entry.type, mode);
    if (entry.classic() && !fast)
        return std::make_unique<PortChipAccess>();
    return std::make_unique<EepromChipAccess>(std::make_shared<BitBangMaster>(), *entry.type, mode);
}
