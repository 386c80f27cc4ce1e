#pragma once

#include "RecordingPipe.h"
#include "RecordingSpiTarget.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// What the tests of a USB adapter's SPI master share: a first run that settles the pipe, so what
// follows is timed without the first drain, and the message of a run that should fail.
namespace SpiOverUsb {

inline void warmUp(SpiMaster &master, RecordingSpiTarget &chip, RecordingPipe &pipe)
{
    master.run({{{0x05}, 1}});
    chip.frames.clear();
    pipe.sent.clear();
}

inline std::string failureOf(SpiMaster &master, const std::vector<SpiCommand> &commands)
{
    try {
        master.run(commands);
    } catch (const SpiError &error) {
        return error.what();
    }
    ADD_FAILURE() << "no SpiError";
    return {};
}

} // namespace SpiOverUsb
