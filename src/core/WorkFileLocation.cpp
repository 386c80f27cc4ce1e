#include "WorkFileLocation.h"

#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

// Permissions tell only part of it (root, read-only mounts, sysfs): try it.
bool folderTakesNewFiles()
{
    char probe[] = ".kavlet-probe-XXXXXX";
    const int fd = ::mkstemp(probe);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(probe);
    return true;
}

} // namespace

std::string WorkFileLocation::path()
{
    const bool fileReplaceable = ::access(kFileName, W_OK) == 0 || errno == ENOENT;
    if (fileReplaceable && folderTakesNewFiles())
        return kFileName;
    const std::string folder = cacheFolder();
    UserFolders::makeFolders(folder);
    return folder + "/" + kFileName;
}

std::string WorkFileLocation::cacheFolder()
{
    return UserFolders::cacheHome() + "/kavlet";
}
