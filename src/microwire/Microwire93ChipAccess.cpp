#include "Microwire93ChipAccess.h"

#include "MicrowireError.h"
#include "MicrowireMaster.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// "3.3 V", "5 V"
std::string volts(unsigned millivolts)
{
    char text[16];
    std::snprintf(text, sizeof text, "%g V", millivolts / 1000.0);
    return text;
}

} // namespace

Microwire93ChipAccess::Microwire93ChipAccess(std::shared_ptr<MicrowireMaster> master, Microwire93Type type,
                                             unsigned supplyMillivolts)
    : master_(std::move(master)), eeprom_(*master_, std::move(type)), supplyMillivolts_(supplyMillivolts)
{
}

uint32_t Microwire93ChipAccess::readRun(uint32_t address) const
{
    return std::min(kReadRun - address % kReadRun, size() - address);
}

uint32_t Microwire93ChipAccess::writeRun(uint32_t address) const
{
    const uint32_t word = type().wordBytes();
    return std::min(word - address % word, size() - address);
}

void Microwire93ChipAccess::checkAnswersOnce()
{
    if (!answered_)
        eeprom_.checkAnswers();
    answered_ = true;
}

void Microwire93ChipAccess::read(uint32_t address, uint8_t *data, uint32_t count)
{
    if (count == 0)
        return;
    checkAnswersOnce();
    const uint32_t wordBytes = type().wordBytes();
    const uint32_t first = address / wordBytes, last = (address + count - 1) / wordBytes;
    std::vector<uint8_t> words((last - first + 1) * wordBytes);
    eeprom_.read(first, last - first + 1, words.data());
    std::memcpy(data, words.data() + address % wordBytes, count);
}

// Part of a word keeps the rest of it as the chip holds it.
void Microwire93ChipAccess::write(uint32_t address, const uint8_t *data, uint32_t count)
{
    const uint32_t wordBytes = type().wordBytes();
    if (count == 0 || count > writeRun(address))
        throw MicrowireError("a write of " + std::to_string(count) + " bytes does not fit one word of a " + type().title());
    checkAnswersOnce();
    std::vector<uint8_t> word(wordBytes);
    if (count < wordBytes)
        read(address - address % wordBytes, word.data(), wordBytes);
    std::memcpy(word.data() + address % wordBytes, data, count);
    eeprom_.writeWord(address / wordBytes, word.data());
}

void Microwire93ChipAccess::eraseChip()
{
    if (!bulkAllowed())
        throw std::logic_error("ERAL is not valid at this supply");
    checkAnswersOnce();
    eeprom_.eraseAll();
}

void Microwire93ChipAccess::fillChip(const uint8_t *word)
{
    if (!bulkAllowed())
        throw std::logic_error("WRAL is not valid at this supply");
    checkAnswersOnce();
    eeprom_.writeAll(word);
}

std::string Microwire93ChipAccess::wholeChipNote() const
{
    if (bulkAllowed())
        return {};
    return "word by word: a " + type().name + " takes ERAL and WRAL only from " + volts(type().bulkMinMillivolts)
           + ", and its supply is " + volts(supplyMillivolts_);
}

void Microwire93ChipAccess::restoreProtection()
{
    if (answered_)
        eeprom_.disableWrites();
}
