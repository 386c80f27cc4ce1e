#include "WorkFileLocation.h"

#include "IoError.h"
#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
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
    // Said here, with its reason: a folder that could not be made would otherwise surface later
    // as "No such file or directory" for the file in it.
    if (!UserFolders::makeFolders(folder))
        throw IoError("cannot make the folder '" + folder + "' for the working file: " + std::strerror(errno));
    return folder + "/" + kFileName;
}

std::string WorkFileLocation::cacheFolder()
{
    return UserFolders::cacheHome() + "/kavlet";
}
