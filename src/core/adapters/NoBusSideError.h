#pragma once

#include <stdexcept>
#include <string>

// The adapter in use has no side for the bus a chip or a command needs: asked of the wrong
// adapter, nothing was tried. The message names the adapters that have that bus.
class NoBusSideError : public std::runtime_error {
public:
    explicit NoBusSideError(const std::string &message) : std::runtime_error(message) {}
};
