#include "UserFolders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string homeFolder()
{
    const char *home = std::getenv("HOME");
    if (home && *home)
        return home;
    const passwd *entry = ::getpwuid(::getuid());
    return entry && entry->pw_dir ? entry->pw_dir : "";
}

} // namespace

std::string UserFolders::configHome()
{
    return fromEnvironment("XDG_CONFIG_HOME", "/.config");
}

std::string UserFolders::dataHome()
{
    return fromEnvironment("XDG_DATA_HOME", "/.local/share");
}

std::string UserFolders::cacheHome()
{
    return fromEnvironment("XDG_CACHE_HOME", "/.cache");
}

std::string UserFolders::fromEnvironment(const char *variable, const char *underHome)
{
    const char *value = std::getenv(variable);
    // Relative values are invalid by the XDG rules and would depend on the current directory.
    if (value && value[0] == '/')
        return value;
    return homeFolder() + underHome;
}

bool UserFolders::makeFolders(const std::string &folder)
{
    for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0777) != 0 && errno != EEXIST)
            return false;
        if (slash == std::string::npos)
            return true;
    }
}
