#pragma once

#include <string>

// Questions about files by name, resolved against the current directory.
class FileOps {
public:
    // True when both names lead to the same file on disk (both must exist).
    static bool sameFile(const std::string &first, const std::string &second);
};
