#include "ChipSite.h"

#include "AdapterChoice.h"
#include "DeviceCatalogue.h"
#include "SimulatedSocket.h"
#include "SpiFlashChipAccess.h"
#include "UserFolders.h"

#include <unistd.h>

std::vector<ChipLock::Target> ChipSite::locksFor(const AdapterChoice &adapter, const SimulatedSocket &socket,
                                                 const DeviceEntry &entry)
{
    if (!adapter.simulated)
        return {{ChipLock::adapterLockFile(adapter.lockName), "the adapter (" + adapter.lockName + ")"}};
    const std::string file = socket.fileFor(entry).string();
    const std::string folder = socket.fileFor(entry).parent_path().string();
    const std::string what = "the simulated " + entry.name + " ('" + file + "')";
    // Beside the chip's file; where that folder takes no file, one named after its path.
    if (UserFolders::makeFolders(folder) && ::access(folder.c_str(), W_OK | X_OK) == 0)
        return {{file + ".lock", what}};
    return {{ChipLock::adapterLockFile("sim" + file), what}};
}

std::string ChipSite::chipNameOf(ChipAccess &chip, const DeviceEntry &entry)
{
    if (auto *flash = dynamic_cast<SpiFlashChipAccess *>(&chip))
        return flash->flash().type().name;
    return entry.name;
}
