#pragma once

#include "SpiCommand.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

class SpiMaster;

// The status register 25-series memories share (flash and EEPROM alike): WIP and WEL, bits that
// protect blocks, a bit locking the register while /WP is low (SRWD, WPEN). It also runs their
// write-enabled commands: write enable, the command, a wait of the typical time and a status
// read as one run, then polls to the maximum time. The deadline counts the time the chip was
// given (waits and clocks on the wire), so it never fires early whatever the host's speed.
// Every failure sends write disable, so the write enable latch is never left set.
class SpiStatusRegister {
public:
    static constexpr uint8_t kWip = 0x01, kWel = 0x02;

    struct Layout {
        // The BP bits: any of them set protects blocks; unprotecting clears them.
        uint8_t protectBits;
        // The bit that locks the register while /WP is low (SRWD, WPEN): bit 7, or none.
        uint8_t lockBit;
        // Empty for a bit the part does not have: what it reads there means nothing.
        std::array<std::string, 8> names;
        std::chrono::milliseconds writeMaxTime;
        // What arms a status write: WREN, or EWSR (50h) on SST's older parts.
        uint8_t writeEnable = 0x06;
        // Atmel's global protection: writing these bits all 0 unprotects every sector, all 1
        // protects every one; the protect bits only report which are. 0 for BP bits.
        uint8_t globalBits = 0;
    };

    SpiStatusRegister(SpiMaster &master, const Layout &layout);

    // Throws "no chip answers" when it reads FF.
    uint8_t read();
    // Writes the register and checks it took the protection and lock bits.
    void write(uint8_t value);
    // Runs a program or erase; what names it in messages. A chip that ignored it (WEL still set
    // once ready: protected, or not the part named) is reported with its status.
    void change(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                const std::string &what);
    // Runs changes of one kind (page programs), as many as one exchange holds, for a master that
    // paces on the device: each write enable is followed by a status read, and a change whose
    // read shows the latch set and the chip ready was taken; the rest go again in the next
    // exchange, until each was taken or the changes' maximum times have passed.
    void changeEach(std::vector<SpiCommand> commands, std::chrono::microseconds typical,
                    std::chrono::microseconds max, const std::string &what);

    const Layout &layout() const { return layout_; }
    // "status register 1Ch (BP0 BP1 BP2)".
    std::string text(uint8_t status) const;
    // Empty when no block is protected; else what protects the chip.
    std::string protection(uint8_t status) const;
    // What kavlet-cli's user does about it.
    static constexpr const char *kUnprotectRemedy =
        "Run with --unprotect to lift the protection for this run (it is put back as found after)";

private:
    // onesMeanNoChip: a status of FF can only be an empty socket (any change with its blocks
    // unprotected: BP bits clear). enable: the opcode sent before the command.
    uint8_t runWrite(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                     const std::string &what, bool onesMeanNoChip, uint8_t enable);
    // given: the time the chip had so far, on return that until it was ready.
    uint8_t waitReady(uint8_t status, std::chrono::nanoseconds &given, std::chrono::microseconds typical,
                      std::chrono::microseconds max, const std::string &what, bool onesMeanNoChip);
    // One exchange of changeEach: commands keeps those the chip did not take; returns the status
    // once the chip is ready.
    uint8_t runEach(std::vector<SpiCommand> &commands, std::chrono::nanoseconds &given,
                    std::chrono::microseconds typical, std::chrono::microseconds max, const std::string &what);
    void refuseUnlessDone(uint8_t status, const std::string &what);
    [[noreturn]] void refuseIgnored(uint8_t status, const std::string &what, const std::string &why);
    std::chrono::nanoseconds wireTime(std::size_t bytes) const;
    std::string lockName() const;
    void disableWritesQuietly();

    SpiMaster &master_;
    Layout layout_;
};
