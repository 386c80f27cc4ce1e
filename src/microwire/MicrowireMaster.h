#pragma once

#include "MicrowireCommand.h"

#include <vector>

// An adapter's Microwire side, one class per adapter kind. run() sends the commands in order
// and returns one answer per command. An adapter puts as many commands as it can into one
// exchange with the device, so a word's write with its busy wait costs one round trip at most.
// Failures throw MicrowireError.
class MicrowireMaster {
public:
    virtual ~MicrowireMaster() = default;

    virtual std::vector<MicrowireAnswer> run(const std::vector<MicrowireCommand> &commands) = 0;
};
