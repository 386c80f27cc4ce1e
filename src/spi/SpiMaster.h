#pragma once

#include "SpiCommand.h"

#include <cstdint>
#include <vector>

// An adapter's SPI side (mode 0, most significant bit first on the wire), one class per adapter
// kind. run() sends the commands in order, each framed by its own chip select, and returns one
// answer per command with its readCount bytes. An adapter puts as many commands as it can into
// one exchange with the device, so a page program and its status poll cost one round trip.
// Failures throw SpiError.
class SpiMaster {
public:
    virtual ~SpiMaster() = default;

    virtual std::vector<std::vector<uint8_t>> run(const std::vector<SpiCommand> &commands) = 0;
    // The clock the chip sees, for timeouts and reports.
    virtual uint32_t clockHz() const = 0;
    // The most one command may read, and send (opcode and address included): an adapter whose
    // firmware limits them says so, and the chips' accesses cut their runs to fit.
    virtual uint32_t maxReadCount() const { return UINT32_MAX; }
    virtual uint32_t maxWriteCount() const { return UINT32_MAX; }
    // How much a flash read of one run should ask for: about what the adapter moves between two
    // looks the window takes, more where commands pipeline and a round trip costs more than bytes.
    virtual uint32_t readRunHint() const { return 4096; }
    // Whether a command's waitAfter passes on the device, between two commands of one exchange,
    // rather than on the host: then several page programs, each with its wait, share a round trip.
    virtual bool pacesOnDevice() const { return false; }

protected:
    // For a master whose commands pipeline: the longest power of two from 4 KB to 64 KB that the
    // clock moves in about as long as 4 KB takes at 1.5 MHz (20 ms), so a slow clock keeps the
    // window's looks as frequent as a fast one does.
    static uint32_t pipelinedReadRun(uint32_t clockHz)
    {
        const uint64_t bytes = uint64_t{clockHz} / 8 / 50;
        uint32_t run = 4096;
        while (run < 65536 && 2 * run <= bytes)
            run *= 2;
        return run;
    }
};
