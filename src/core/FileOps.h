#pragma once

#include <string>

// Whole-file operations on names resolved against the current directory.
class FileOps {
public:
    // True when the file was removed; a missing file is not removed.
    static bool remove(const std::string &name);
    // Copies the whole file; refuses to replace an existing target. False on any failure,
    // and no partial target is left behind.
    static bool copyFile(const std::string &from, const std::string &to);
    // True when both names lead to the same file on disk (both must exist).
    static bool sameFile(const std::string &first, const std::string &second);
};
