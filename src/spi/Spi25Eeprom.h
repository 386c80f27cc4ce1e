#pragma once

#include "Spi25Type.h"
#include "SpiStatusRegister.h"

#include <cstdint>
#include <vector>

class SpiMaster;

// The 25xx EEPROM protocol over any SPI master: READ (03h) and WRITE (02h) with the address
// width of the type and, on 4 Kbit parts, A8 in the instruction; a write is one run with write
// enable and its status poll, the write cycle its deadline.
class Spi25Eeprom {
public:
    Spi25Eeprom(SpiMaster &master, Spi25Type type);

    const Spi25Type &type() const { return type_; }
    SpiStatusRegister &status() { return status_; }

    // An EEPROM has no ID: a chip is there when its write enable latch follows WREN and WRDI.
    // Throws "no chip answers on the SPI socket" otherwise.
    void checkAnswers();
    // The status register after WREN, then after WRDI: a 25xx chip is there when WEL follows.
    struct Latch {
        uint8_t enabled;
        uint8_t disabled;
        bool follows() const;
    };
    static Latch latch(SpiMaster &master);
    void read(uint32_t address, uint8_t *data, uint32_t count);
    // count bytes (1 to a page) inside the page of address; they replace what was there.
    void write(uint32_t address, const uint8_t *data, uint32_t count);

private:
    std::string addressText(uint32_t value) const;
    std::vector<uint8_t> addressed(uint8_t instruction, uint32_t address) const;

    SpiMaster &master_;
    Spi25Type type_;
    SpiStatusRegister status_;
};
