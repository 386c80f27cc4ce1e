#pragma once

#include <string>

// Where the working file lives: "Tempor.tmp" in the current folder, unless that folder takes
// no new files from us (a mounted disc, /usr/share, another user's folder) or holds a
// Tempor.tmp we may not replace; then in the user's cache folder, so a load from such a
// folder still works and never shows a stale image left there.
class WorkFileLocation {
public:
    static constexpr const char *kFileName = "Tempor.tmp";

    // The bare name for the current folder, else the full path in the cache folder
    // ($XDG_CACHE_HOME/kavlet, else ~/.cache/kavlet), which it creates. Throws IoError with the
    // reason when that folder cannot be made.
    static std::string path();
    static std::string cacheFolder();
};
