#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

// A 25xx SPI EEPROM as its maker's datasheet describes it, for the EEPROM model; written from
// the datasheets on its own, never from the program's chip table.
struct SimSpiEepromSheet {
    std::string name;
    uint32_t size;
    uint32_t pageSize;
    uint8_t addressBytes;
    // 4 Kbit parts: A8 rides in bit 3 of READ and WRITE.
    bool a8InInstruction;
    // Bit 7 is WPEN (locks the status register while /WP is low). The bits the datasheets mark
    // "don't care" (6-4, or 7-4 without WPEN) are modelled as reading 1.
    bool wpen;
    std::chrono::microseconds writeCycle; // the datasheet's maximum: the model is that slow

    static const std::vector<SimSpiEepromSheet> &all();
    // By the name on the chip, ignoring case; throws std::invalid_argument for a chip not modelled.
    static const SimSpiEepromSheet &byName(const std::string &name);
};
