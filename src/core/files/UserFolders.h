#pragma once

#include <string>

// The per-user folders of the XDG rules; never the current directory.
class UserFolders {
public:
    // $XDG_CONFIG_HOME, else ~/.config
    static std::string configHome();
    // $XDG_DATA_HOME, else ~/.local/share
    static std::string dataHome();
    // $XDG_CACHE_HOME, else ~/.cache
    static std::string cacheHome();
    // mkdir -p; false when some part cannot be made.
    static bool makeFolders(const std::string &folder);

private:
    static std::string fromEnvironment(const char *variable, const char *underHome);
};
