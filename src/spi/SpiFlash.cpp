#include "SpiFlash.h"

#include "ChipAddress.h"
#include "SfdpTable.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kChipErase = 0xC7;
constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kEnterFourByte = 0xB7, kExitFourByte = 0xE9;
constexpr uint8_t kReadStatus = 0x05, kAaiBit = 0x40;
// The SFDP space is small; a reader asking for more is a broken table, not a big one.
constexpr uint32_t kSfdpReadMax = 4096;

std::string hex(uint32_t value, int digits)
{
    char text[16];
    std::snprintf(text, sizeof text, "%0*X", digits, value);
    return text;
}

} // namespace

// With the width every other report of this chip uses.
std::string SpiFlash::addressText(uint32_t value) const
{
    return ChipAddress::text(value, type_.size);
}

SpiFlash::SpiFlash(SpiMaster &master, SpiFlashType type)
    : master_(master),
      type_(std::move(type)),
      status_(master, type_.status),
      aai_(master, status_, type_, [this](uint32_t value) { return addressText(value); })
{
}

std::array<uint8_t, 3> SpiFlash::idOf(SpiMaster &master)
{
    const std::vector<uint8_t> answer = master.run({SpiCommand{{kReadId}, 3}}).at(0);
    return {answer.at(0), answer.at(1), answer.at(2)};
}

std::array<uint8_t, 3> SpiFlash::readJedecId(SpiMaster &master)
{
    std::array<uint8_t, 3> id = idOf(master);
    // An SST part left in AAI by a run cut short answers nothing but RDSR, ADh and WRDI: its
    // status shows AAI (bit 6) where a floating line reads FF. WRDI ends it.
    if (id == std::array<uint8_t, 3>{0xFF, 0xFF, 0xFF}) {
        const uint8_t status = master.run({SpiCommand{{kReadStatus}, 1}}).at(0).at(0);
        if (status != 0xFF && (status & kAaiBit)) {
            master.run({SpiCommand{{kWriteDisable}}});
            id = idOf(master);
        }
    }
    if ((id[0] == 0x00 && id[1] == 0x00 && id[2] == 0x00) || (id[0] == 0xFF && id[1] == 0xFF && id[2] == 0xFF))
        throw SpiError("no chip answers on the SPI socket (its JEDEC ID reads " + hex(id[0], 2) + " " + hex(id[1], 2)
                       + " " + hex(id[2], 2) + "): check that the chip sits in the SPI socket, pin 1 first, "
                       "and that it is a 3.3 V part on a 3.3 V board");
    return id;
}

SfdpTable SpiFlash::readSfdp(SpiMaster &master, const std::array<uint8_t, 3> &jedecId)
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
    }, jedecId);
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
        throw SpiError("read of " + std::to_string(count) + " bytes at " + addressText(address) + " runs past the end of a "
                       + type_.name);
    // Reads no longer than the adapter takes, all in one run; in 4-byte address mode between
    // entering and leaving it.
    const bool enters = entersFourByteMode();
    std::vector<SpiCommand> commands = enters ? enterFourByteMode() : std::vector<SpiCommand>();
    const std::size_t first = commands.size();
    const uint32_t most = master_.maxReadCount();
    for (uint32_t done = 0; done < count; done += std::min(most, count - done))
        commands.push_back(SpiCommand{addressed(type_.readOpcode, address + done), std::min(most, count - done)});
    const std::size_t end = commands.size();
    if (enters) {
        for (SpiCommand &command : leaveFourByteMode())
            commands.push_back(std::move(command));
    }
    std::vector<std::vector<uint8_t>> answers;
    try {
        answers = master_.run(commands);
    } catch (const SpiError &error) {
        // The run may have stopped between entering and leaving the mode.
        if (!enters)
            throw;
        throwLeaving(error);
    }
    uint32_t copied = 0;
    for (std::size_t c = first; c < end; ++c) {
        if (answers.at(c).size() != commands[c].readCount)
            throw SpiError("the SPI adapter returned " + std::to_string(answers[c].size()) + " bytes for a read of "
                           + std::to_string(commands[c].readCount));
        std::copy(answers[c].begin(), answers[c].end(), data + copied);
        copied += commands[c].readCount;
    }
}

void SpiFlash::checkProgramFits(uint32_t address, uint32_t count) const
{
    const uint32_t unit = type_.programUnit();
    if (count == 0 || address >= type_.size || count > unit - address % unit)
        throw SpiError("a page program of " + std::to_string(count) + " bytes at " + addressText(address)
                       + " does not fit one page of a " + type_.name);
}

SpiCommand SpiFlash::programCommand(uint32_t address, const uint8_t *data, uint32_t count) const
{
    checkProgramFits(address, count);
    SpiCommand command{addressed(type_.programOpcode, address)};
    command.out.insert(command.out.end(), data, data + count);
    return command;
}

void SpiFlash::program(uint32_t address, const uint8_t *data, uint32_t count)
{
    if (type_.aai) {
        checkProgramFits(address, count);
        return aai_.program(address, data, count);
    }
    addressedChange(programCommand(address, data, count), type_.pageTypicalTime, type_.pageMaxTime,
                    "page program at " + addressText(address));
}

// A page, or as much of it as the adapter sends in one command after opcode and address; an
// AAI run sends two bytes a command, however long it is.
uint32_t SpiFlash::programRun(uint32_t address) const
{
    const uint32_t unit = type_.programUnit();
    if (type_.aai)
        return unit - address % unit;
    const uint32_t header = 1u + type_.addressBytes;
    const uint32_t most = master_.maxWriteCount() > header ? master_.maxWriteCount() - header : 1;
    return std::min(unit - address % unit, most);
}

// A part in 4-byte address mode enters and leaves it around each change.
bool SpiFlash::batchesPrograms() const
{
    return master_.pacesOnDevice() && !type_.fourByteMode && !type_.aai;
}

void SpiFlash::programPages(uint32_t address, const uint8_t *data, uint32_t count)
{
    std::vector<SpiCommand> commands;
    for (uint32_t done = 0; done < count;) {
        const uint32_t run = std::min(programRun(address + done), count - done);
        if (!batchesPrograms())
            program(address + done, data + done, run);
        else
            commands.push_back(programCommand(address + done, data + done, run));
        done += run;
    }
    if (!commands.empty())
        status_.changeEach(std::move(commands), type_.pageTypicalTime, type_.pageMaxTime,
                           "page programs at " + addressText(address) + " to " + addressText(address + count - 1));
}

void SpiFlash::erase(uint32_t address, uint32_t size)
{
    const SpiEraseCommand *found = type_.eraseAt(address, size);
    if (!found)
        throw SpiError("a " + type_.name + " has no erase of " + std::to_string(size) + " bytes at " + addressText(address));
    addressedChange(SpiCommand{addressed(found->opcode, address)}, found->typicalTime, found->maxTime,
                    std::to_string(size / 1024) + " KB erase at " + addressText(address));
}

// WREN before B7h and E9h: some makers' parts take them only with WEL set, and none refuses
// them so; WRDI clears what the exit left set.
std::vector<SpiCommand> SpiFlash::enterFourByteMode()
{
    return {SpiCommand{{kWriteEnable}}, SpiCommand{{kEnterFourByte}}};
}

std::vector<SpiCommand> SpiFlash::leaveFourByteMode()
{
    return {SpiCommand{{kWriteEnable}}, SpiCommand{{kExitFourByte}}, SpiCommand{{kWriteDisable}}};
}

void SpiFlash::addressedChange(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                               const std::string &what)
{
    if (!entersFourByteMode()) {
        status_.change(std::move(command), typical, max, what);
        return;
    }
    master_.run(enterFourByteMode());
    try {
        status_.change(std::move(command), typical, max, what);
    } catch (const SpiError &error) {
        throwLeaving(error);
    }
    master_.run(leaveFourByteMode());
}

bool SpiFlash::entersFourByteMode()
{
    if (!type_.fourByteMode)
        return false;
    const SpiFlashType::ModeIndicator &indicator = type_.modeIndicator;
    if (!foundInFourByteMode_ && indicator.opcode == 0)
        foundInFourByteMode_ = false;
    if (!foundInFourByteMode_) {
        const uint8_t value = master_.run({SpiCommand{{indicator.opcode}, 1}}).at(0).at(0);
        foundInFourByteMode_ = (value & indicator.mask) != 0;
    }
    return !*foundInFourByteMode_;
}

// Left in 4-byte mode, the chip would misread the next 3-byte address it is sent, by this
// program or the board's own. A chip still busy ignores E9h, and one out of reach cannot be
// told: the message says so, as only a power cycle puts such a chip back for sure.
void SpiFlash::throwLeaving(const SpiError &error)
{
    std::string left;
    try {
        if (status_.read() & SpiStatusRegister::kWip)
            left = "it is still busy, so it ignores the command that leaves its 4-byte address mode";
        else
            master_.run(leaveFourByteMode());
    } catch (const SpiError &leaving) {
        left = std::string("leaving its 4-byte address mode failed too (") + leaving.what() + ")";
    }
    if (left.empty())
        throw error;
    throw SpiError(std::string(error.what()) + "; the chip may still be in its 4-byte address mode (" + left
                   + "): power it off and on before anything reads it with 3-byte addresses");
}

void SpiFlash::eraseChip()
{
    if (type_.chipEraseMaxTime.count() == 0)
        throw SpiError("the chip table gives no chip erase time for a " + type_.name + ": erase its blocks instead");
    status_.change(SpiCommand{{kChipErase}}, type_.chipEraseTypicalTime, type_.chipEraseMaxTime, "chip erase");
}

