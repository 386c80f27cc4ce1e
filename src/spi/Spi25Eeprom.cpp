#include "Spi25Eeprom.h"

#include "ChipAddress.h"
#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kRead = 0x03, kWrite = 0x02, kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05;
constexpr uint8_t kA8 = 0x08;

} // namespace

// With the width every other report of this chip uses.
std::string Spi25Eeprom::addressText(uint32_t value) const
{
    return ChipAddress::text(value, type_.size);
}

Spi25Eeprom::Spi25Eeprom(SpiMaster &master, Spi25Type type)
    : master_(master), type_(std::move(type)), status_(master, type_.status)
{
}

std::vector<uint8_t> Spi25Eeprom::addressed(uint8_t instruction, uint32_t address) const
{
    if (type_.a8InInstruction && (address & 0x100))
        instruction |= kA8;
    std::vector<uint8_t> bytes{instruction};
    for (int shift = 8 * (type_.addressBytes - 1); shift >= 0; shift -= 8)
        bytes.push_back(static_cast<uint8_t>(address >> shift));
    return bytes;
}

Spi25Eeprom::Latch Spi25Eeprom::latch(SpiMaster &master)
{
    const std::vector<std::vector<uint8_t>> answers = master.run(
        {SpiCommand{{kWriteEnable}}, SpiCommand{{kReadStatus}, 1}, SpiCommand{{kWriteDisable}}, SpiCommand{{kReadStatus}, 1}});
    return {answers.at(1).at(0), answers.at(3).at(0)};
}

bool Spi25Eeprom::Latch::follows() const
{
    return (enabled & SpiStatusRegister::kWel) && !(disabled & SpiStatusRegister::kWel) && enabled != 0xFF;
}

void Spi25Eeprom::checkAnswers()
{
    const Latch seen = latch(master_);
    if (!seen.follows())
        throw SpiError("no chip answers on the SPI socket: its status register does not follow write enable (reads "
                       + status_.text(seen.enabled) + ", then " + status_.text(seen.disabled)
                       + "); check that a " + type_.name + " sits in the SPI socket, pin 1 first");
}

void Spi25Eeprom::read(uint32_t address, uint8_t *data, uint32_t count)
{
    if (count == 0)
        return;
    if (address >= type_.size || count > type_.size - address)
        throw SpiError("read of " + std::to_string(count) + " bytes at " + addressText(address) + " runs past the end of a "
                       + type_.name);
    const std::vector<uint8_t> answer = master_.run({SpiCommand{addressed(kRead, address), count}}).at(0);
    if (answer.size() != count)
        throw SpiError("the SPI adapter returned " + std::to_string(answer.size()) + " bytes for a read of "
                       + std::to_string(count));
    std::copy(answer.begin(), answer.end(), data);
}

void Spi25Eeprom::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    if (count == 0 || address >= type_.size || count > type_.pageSize - address % type_.pageSize)
        throw SpiError("a write of " + std::to_string(count) + " bytes at " + addressText(address) + " does not fit one page of a "
                       + type_.name);
    SpiCommand command{addressed(kWrite, address)};
    command.out.insert(command.out.end(), data, data + count);
    // Datasheets give the write cycle's maximum only: half of it first, then polls.
    const std::chrono::microseconds cycle = type_.writeCycle();
    status_.change(std::move(command), cycle / 2, cycle, "write at " + addressText(address));
}
