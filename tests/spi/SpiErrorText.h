#pragma once

#include "SpiError.h"

#include <functional>
#include <string>

// What an action's SpiError says, or "(no error)".
inline std::string messageOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const SpiError &error) {
        return error.what();
    }
    return "(no error)";
}
