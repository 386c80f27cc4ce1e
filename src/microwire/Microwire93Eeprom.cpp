#include "Microwire93Eeprom.h"

#include "MicrowireError.h"
#include "MicrowireMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr unsigned kRead = 0b10, kWrite = 0b01, kErase = 0b11, kSpecial = 0b00;
// The two bits after a special opcode, at the top of the address.
constexpr unsigned kEnable = 0b11, kDisable = 0b00, kEraseAll = 0b10, kWriteAll = 0b01;

void append(std::vector<bool> &bits, uint32_t value, unsigned count)
{
    for (unsigned bit = count; bit-- > 0;)
        bits.push_back((value >> bit) & 1);
}

std::string hex(uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%03Xh", value);
    return text;
}

std::string milliseconds(std::chrono::microseconds time)
{
    return std::to_string(std::chrono::ceil<std::chrono::milliseconds>(time).count()) + " ms";
}

} // namespace

Microwire93Eeprom::Microwire93Eeprom(MicrowireMaster &master, Microwire93Type type)
    : master_(master), type_(std::move(type))
{
}

MicrowireCommand Microwire93Eeprom::instruction(unsigned opcode, uint32_t address) const
{
    MicrowireCommand command;
    command.bits.push_back(true);
    append(command.bits, opcode, 2);
    append(command.bits, address, type_.addressBits);
    return command;
}

MicrowireCommand Microwire93Eeprom::special(unsigned code) const
{
    return instruction(kSpecial, code << (type_.addressBits - 2));
}

std::optional<unsigned> Microwire93Eeprom::probeAddressBits()
{
    MicrowireCommand command;
    append(command.bits, 0b1 << 2 | kRead, 3);
    command.readFrom = command.bits.size();
    command.bits.resize(command.bits.size() + kProbeBits, false);
    const std::vector<bool> samples = master_.run({command}).at(0).samples;
    const auto dummy = std::find(samples.begin(), samples.end(), false);
    if (dummy == samples.end())
        return std::nullopt;
    return static_cast<unsigned>(dummy - samples.begin());
}

void Microwire93Eeprom::checkAnswers()
{
    const std::optional<unsigned> bits = probeAddressBits();
    if (!bits)
        throw MicrowireError("no part answers on the Microwire socket: DO never drives a READ's dummy 0; check that a "
                             + type_.name + " sits in the 93xx adapter, pin 1 first");
    if (*bits == type_.addressBits)
        return;
    const std::string expected = "a " + type_.title() + " takes " + std::to_string(type_.addressBits);
    const std::string parts = Microwire93Type::takingAddressBits(*bits);
    if (parts.empty())
        throw MicrowireError("DO reads 0 after " + std::to_string(*bits) + " address bits of a READ, where " + expected
                             + ": DO looks held low; check the part and the adapter");
    throw MicrowireError("the part answers a READ after " + std::to_string(*bits) + " address bits, as a " + parts
                         + " does, but " + expected + "; check the part and the organisation its ORG pin sets");
}

void Microwire93Eeprom::read(uint32_t word, uint32_t words, uint8_t *data)
{
    if (words == 0)
        return;
    if (word >= type_.words() || words > type_.words() - word)
        throw MicrowireError("a read of " + std::to_string(words) + " words at " + hex(word) + " runs past the end of a "
                             + type_.title());
    MicrowireCommand command = instruction(kRead, word);
    command.readFrom = command.bits.size();
    command.bits.resize(command.bits.size() + 1 + std::size_t(words) * type_.wordBits, false);
    const std::vector<bool> samples = master_.run({command}).at(0).samples;
    if (samples.size() != command.readCount())
        throw MicrowireError("the Microwire adapter returned " + std::to_string(samples.size()) + " bits for a read of "
                             + std::to_string(command.readCount()));
    if (samples[0])
        throw MicrowireError("the " + type_.title() + " did not answer the READ at word " + hex(word)
                             + " with its dummy 0: the part or the adapter let go");
    const std::size_t bytes = std::size_t(words) * type_.wordBytes();
    for (std::size_t byte = 0; byte < bytes; ++byte) {
        uint8_t value = 0;
        for (std::size_t bit = 0; bit < 8; ++bit)
            value = static_cast<uint8_t>(value << 1 | samples[1 + byte * 8 + bit]);
        data[byte] = value;
    }
}

void Microwire93Eeprom::appendWord(MicrowireCommand &command, const uint8_t *data) const
{
    for (unsigned byte = 0; byte < type_.wordBytes(); ++byte)
        append(command.bits, data[byte], 8);
}

void Microwire93Eeprom::writeWord(uint32_t word, const uint8_t *data)
{
    if (word >= type_.words())
        throw MicrowireError("word " + hex(word) + " is past the end of a " + type_.title());
    const bool ones = std::all_of(data, data + type_.wordBytes(), [](uint8_t byte) { return byte == 0xFF; });
    MicrowireCommand command = instruction(ones ? kErase : kWrite, word);
    if (!ones)
        appendWord(command, data);
    command.writeCycle = type_.writeCycle;
    change(std::move(command), (ones ? "erasing word " : "writing word ") + hex(word));
}

void Microwire93Eeprom::eraseAll()
{
    MicrowireCommand command = special(kEraseAll);
    command.writeCycle = type_.eraseAllCycle;
    change(std::move(command), "erasing all words (ERAL)");
}

void Microwire93Eeprom::writeAll(const uint8_t *data)
{
    MicrowireCommand command = special(kWriteAll);
    appendWord(command, data);
    command.writeCycle = type_.writeAllCycle;
    change(std::move(command), "writing all words (WRAL)");
}

void Microwire93Eeprom::disableWrites()
{
    master_.run({special(kDisable)});
}

void Microwire93Eeprom::change(MicrowireCommand command, const std::string &what)
{
    const std::chrono::microseconds cycle = command.writeCycle;
    const std::vector<MicrowireAnswer> answers = master_.run({special(kEnable), std::move(command), special(kDisable)});
    if (!answers.at(1).ready)
        throw MicrowireError("the " + type_.title() + " is still busy " + milliseconds(cycle) + " after " + what
                             + ", its longest write time: the part may be write-protected, worn out or not there");
}
