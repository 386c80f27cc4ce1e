#pragma once

#include "ChipLock.h"

#include <functional>
#include <string>
#include <vector>

class ChipAccess;
class SimulatedSocket;
struct AdapterChoice;
struct DeviceEntry;

// The chip one operation works on, as a front end reaches it: the access the operation goes
// through, a fast reader for backups and comparisons, what to lock, and for the simulator how
// its chip is read from and kept in its file.
struct ChipSite {
    ChipAccess &chip;
    ChipAccess &reader;
    std::string chipName;
    std::vector<ChipLock::Target> locks;
    // Read again under the lock, so another process's change is seen; kept before a report.
    std::function<void()> reload;
    std::function<void()> keep;

    // The adapter's lock, or for the simulator the lock of its chip's file.
    static std::vector<ChipLock::Target> locksFor(const AdapterChoice &adapter, const SimulatedSocket &socket,
                                                  const DeviceEntry &entry);
    // The chip as it answered: a flash by the part its JEDEC ID gives (spi-flash reaches a
    // W25Q32 as a W25Q32), anything else by the entry's name. Backups go by it, so every name
    // that reaches a chip finds them.
    static std::string chipNameOf(ChipAccess &chip, const DeviceEntry &entry);
};
