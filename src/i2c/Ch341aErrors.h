#pragma once

#include "I2cError.h"

#include <chrono>
#include <string>
#include <vector>

// The CH341A's failures as the user reads them: what went wrong and what to do about it. The
// USB access and the model of the device raise the same ones.
class Ch341aErrors {
public:
    static I2cError notFound();
    static I2cError notAt(const std::string &location, const std::vector<std::string> &found);
    static I2cError several(const std::vector<std::string> &found);
    // group: the group owning the device node; empty when unknown.
    static I2cError permissionDenied(const std::string &node, const std::string &group);
    static I2cError busy(const std::string &location);
    static I2cError unplugged(const std::string &location);
    static I2cError timedOut(const std::string &location, std::chrono::milliseconds timeout);
    static I2cError failed(const std::string &location, const std::string &what, const std::string &reason);
};
