#include "SpiFlash.h"

#include "SfdpTable.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05, kWriteStatus = 0x01;
constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kChipErase = 0xC7;
// Between two status polls when the typical time has passed: a quarter of it, at least this.
constexpr std::chrono::microseconds kMinPollStep{20};
// The SFDP space is small; a reader asking for more is a broken table, not a big one.
constexpr uint32_t kSfdpReadMax = 4096;

std::string hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

std::string duration(std::chrono::nanoseconds time)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    if (us >= 10000)
        return std::to_string(us / 1000) + " ms";
    return std::to_string(us) + " us";
}

SpiCommand readStatusCommand(std::chrono::microseconds waitAfter = std::chrono::microseconds(0))
{
    return SpiCommand{{kReadStatus}, 1, waitAfter};
}

} // namespace

SpiFlash::SpiFlash(SpiMaster &master, SpiFlashType type) : master_(master), type_(std::move(type))
{
}

std::array<uint8_t, 3> SpiFlash::readJedecId(SpiMaster &master)
{
    const std::vector<uint8_t> answer = master.run({SpiCommand{{kReadId}, 3}}).at(0);
    const std::array<uint8_t, 3> id{answer.at(0), answer.at(1), answer.at(2)};
    if ((id[0] == 0x00 && id[1] == 0x00 && id[2] == 0x00) || (id[0] == 0xFF && id[1] == 0xFF && id[2] == 0xFF))
        throw SpiError("no chip answers on the SPI socket (its JEDEC ID reads " + hex(id[0], 2) + " " + hex(id[1], 2)
                       + " " + hex(id[2], 2) + "): check that the chip sits in the SPI socket, pin 1 first, "
                       "and that it is a 3.3 V part on a 3.3 V board");
    return id;
}

SfdpTable SpiFlash::readSfdp(SpiMaster &master)
{
    return SfdpTable::read([&master](uint32_t address, uint32_t count) {
        if (count > kSfdpReadMax)
            throw SpiError("the chip's SFDP table is not usable: it announces " + std::to_string(count)
                           + " bytes in one part");
        // 5Ah, a 3-byte address and one dummy byte, then the table.
        SpiCommand command{{kReadSfdp, static_cast<uint8_t>(address >> 16), static_cast<uint8_t>(address >> 8),
                            static_cast<uint8_t>(address), 0x00},
                           count};
        return master.run({command}).at(0);
    });
}

std::vector<uint8_t> SpiFlash::addressed(uint8_t opcode, uint32_t address) const
{
    std::vector<uint8_t> bytes{opcode};
    for (int shift = 8 * (type_.addressBytes - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(address >> shift));
    return bytes;
}

void SpiFlash::read(uint32_t address, uint8_t *data, uint32_t count)
{
    if (count == 0)
        return;
    if (address >= type_.size || count > type_.size - address)
        throw SpiError("read of " + std::to_string(count) + " bytes at " + hex(address, 6) + "h runs past the end of a "
                       + type_.name);
    const std::vector<uint8_t> answer = master_.run({SpiCommand{addressed(type_.readOpcode, address), count}}).at(0);
    if (answer.size() != count)
        throw SpiError("the SPI adapter returned " + std::to_string(answer.size()) + " bytes for a read of "
                       + std::to_string(count));
    std::copy(answer.begin(), answer.end(), data);
}

void SpiFlash::program(uint32_t address, const uint8_t *data, uint32_t count)
{
    if (count == 0 || address >= type_.size || count > type_.pageSize - address % type_.pageSize)
        throw SpiError("a page program of " + std::to_string(count) + " bytes at " + hex(address, 6)
                       + "h does not fit one page of a " + type_.name);
    SpiCommand command{addressed(type_.programOpcode, address)};
    command.out.insert(command.out.end(), data, data + count);
    const std::string what = "page program at " + hex(address, 6) + "h";
    const uint8_t status = runWrite(std::move(command), type_.pageTypicalTime, type_.pageMaxTime, what);
    // A chip clears WEL when it has done the work; still set, it refused the command.
    if (status & kWel)
        refuseIgnored(status, what, protectionText(status));
}

void SpiFlash::erase(uint32_t address, uint32_t size)
{
    const auto found = std::find_if(type_.eraseCommands.begin(), type_.eraseCommands.end(),
                                    [size](const SpiEraseCommand &erase) { return erase.size == size; });
    if (found == type_.eraseCommands.end() || address % size != 0 || address >= type_.size)
        throw SpiError("a " + type_.name + " has no erase of " + std::to_string(size) + " bytes at " + hex(address, 6) + "h");
    const std::string what = std::to_string(size / 1024) + " KB erase at " + hex(address, 6) + "h";
    const uint8_t status = runWrite(SpiCommand{addressed(found->opcode, address)}, found->typicalTime, found->maxTime, what);
    if (status & kWel)
        refuseIgnored(status, what, protectionText(status));
}

void SpiFlash::eraseChip()
{
    const uint8_t status = runWrite(SpiCommand{{kChipErase}}, type_.chipEraseTypicalTime, type_.chipEraseMaxTime, "chip erase");
    if (status & kWel)
        refuseIgnored(status, "chip erase", protectionText(status));
}

uint8_t SpiFlash::runWrite(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                           const std::string &what)
{
    try {
        command.waitAfter = typical;
        const uint8_t status = master_.run({SpiCommand{{kWriteEnable}}, command, readStatusCommand()}).at(2).at(0);
        return waitReady(status, typical + wireTime(2), typical, max, what);
    } catch (const SpiError &) {
        disableWritesQuietly();
        throw;
    }
}

void SpiFlash::refuseIgnored(uint8_t status, const std::string &what, const std::string &why)
{
    disableWritesQuietly();
    throw SpiError("the chip ignored the " + what + " (" + statusText(status) + ")" + (why.empty() ? "" : ": " + why));
}

uint8_t SpiFlash::waitReady(uint8_t status, std::chrono::nanoseconds given, std::chrono::microseconds typical,
                            std::chrono::microseconds max, const std::string &what)
{
    const std::chrono::microseconds step = std::max(kMinPollStep, typical / 4);
    while (true) {
        checkAnswers(status);
        if (!(status & kWip))
            return status;
        if (given >= max)
            throw SpiError("the chip is still busy " + duration(given) + " after the " + what + ", longer than the "
                           + duration(max) + " its datasheet allows: it may be worn out or not the part named ("
                           + type_.name + ")");
        status = master_.run({readStatusCommand(step), readStatusCommand()}).at(1).at(0);
        given += step + wireTime(4);
    }
}

void SpiFlash::checkAnswers(uint8_t status) const
{
    // Busy, write-enabled, every block protected and SRWD: what a floating MISO reads, never a
    // chip in the middle of a change this program started.
    if (status == 0xFF)
        throw SpiError("no chip answers on the SPI socket (its status register reads FFh): was it removed?");
}

std::chrono::nanoseconds SpiFlash::wireTime(std::size_t bytes) const
{
    const uint64_t hz = std::max<uint32_t>(master_.clockHz(), 1);
    return std::chrono::nanoseconds(uint64_t(bytes) * 8 * 1000000000ull / hz);
}

void SpiFlash::disableWritesQuietly()
{
    try {
        master_.run({SpiCommand{{kWriteDisable}}});
    } catch (const SpiError &) {
        // The failure being reported says more than this one would.
    }
}

uint8_t SpiFlash::readStatus()
{
    const uint8_t status = master_.run({readStatusCommand()}).at(0).at(0);
    checkAnswers(status);
    return status;
}

void SpiFlash::writeStatus(uint8_t value)
{
    const std::chrono::microseconds max = type_.statusWriteMaxTime;
    const std::string locked = "with SRWD set, the /WP pin held low locks the status register; tie /WP to VCC and try again";
    const uint8_t status = runWrite(SpiCommand{{kWriteStatus, value}}, max / 10, max, "status register write");
    if (status & kWel)
        refuseIgnored(status, "status register write", locked);
    const uint8_t kept = type_.protectBits | kSrwd;
    if ((status & kept) != (value & kept))
        throw SpiError("the chip kept its status register at " + hex(status, 2) + "h instead of " + hex(value, 2) + "h: "
                       + locked);
}

std::string SpiFlash::statusText(uint8_t status) const
{
    std::string names;
    for (int bit = 0; bit < 8; ++bit) {
        if (status & (1 << bit))
            names += std::string(names.empty() ? "" : " ") + type_.statusBitNames[bit];
    }
    return "status register " + hex(status, 2) + "h" + (names.empty() ? "" : " (" + names + ")");
}

std::string SpiFlash::protectionText(uint8_t status) const
{
    if (!(status & type_.protectBits))
        return {};
    std::string text = "block protection is on, " + statusText(status & (type_.protectBits | kSrwd))
                       + ", so the chip ignores programs and erases of its protected blocks";
    if (status & kSrwd)
        text += "; SRWD is set, so the status register can be changed only while the /WP pin is high";
    return text + ". Run with --unprotect to lift the protection for this run (the status register is put back after)";
}
