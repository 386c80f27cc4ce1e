#pragma once

#include <string>
#include <vector>

// The srecord package's srec_cat: a reader and writer of image files written apart from ours.
class SrecCat {
public:
    static bool installed();
    // Runs it with these arguments and returns what it printed on standard error;
    // throws std::runtime_error with that text when it fails.
    static std::string run(const std::vector<std::string> &arguments);
};
