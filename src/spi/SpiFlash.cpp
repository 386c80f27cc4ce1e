#include "SpiFlash.h"

#include "ChipAddress.h"
#include "SfdpTable.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kReadId = 0x9F, kReadSfdp = 0x5A, kChipErase = 0xC7;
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
    : master_(master), type_(std::move(type)), status_(master, type_.status)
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
        throw SpiError("read of " + std::to_string(count) + " bytes at " + addressText(address) + " runs past the end of a "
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
        throw SpiError("a page program of " + std::to_string(count) + " bytes at " + addressText(address)
                       + "h does not fit one page of a " + type_.name);
    SpiCommand command{addressed(type_.programOpcode, address)};
    command.out.insert(command.out.end(), data, data + count);
    status_.change(std::move(command), type_.pageTypicalTime, type_.pageMaxTime,
                   "page program at " + addressText(address));
}

void SpiFlash::erase(uint32_t address, uint32_t size)
{
    const auto found = std::find_if(type_.eraseCommands.begin(), type_.eraseCommands.end(),
                                    [size](const SpiEraseCommand &erase) { return erase.size == size; });
    if (found == type_.eraseCommands.end() || address % size != 0 || address >= type_.size)
        throw SpiError("a " + type_.name + " has no erase of " + std::to_string(size) + " bytes at " + addressText(address));
    status_.change(SpiCommand{addressed(found->opcode, address)}, found->typicalTime, found->maxTime,
                   std::to_string(size / 1024) + " KB erase at " + addressText(address));
}

void SpiFlash::eraseChip()
{
    if (type_.chipEraseMaxTime.count() == 0)
        throw SpiError("the chip table gives no chip erase time for a " + type_.name + ": erase its blocks instead");
    status_.change(SpiCommand{{kChipErase}}, type_.chipEraseTypicalTime, type_.chipEraseMaxTime, "chip erase");
}

