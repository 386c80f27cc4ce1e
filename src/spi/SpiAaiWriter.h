#pragma once

#include <cstdint>
#include <functional>
#include <string>

class SpiMaster;
class SpiStatusRegister;
struct SpiFlashType;

// SST's Auto Address Increment word programming: ADh with a 3-byte address and two bytes, then
// ADh with two bytes each, WRDI to end it. A byte at an odd start or left over at the end goes
// as a byte program (02h). Each word is given the datasheet's longest word time before the next
// (the datasheets allow waiting it out instead of polling), so a run of words is one exchange.
// Meanwhile the chip takes nothing but ADh, RDSR and WRDI: every way out sends WRDI.
class SpiAaiWriter {
public:
    // addressText: how the flash's reports write an address.
    SpiAaiWriter(SpiMaster &master, SpiStatusRegister &status, const SpiFlashType &type,
                 std::function<std::string(uint32_t)> addressText);

    void program(uint32_t address, const uint8_t *data, uint32_t count);

private:
    void programByte(uint32_t address, uint8_t value);
    void programWords(uint32_t address, const uint8_t *data, uint32_t pairs);
    uint8_t waitWordsDone(uint8_t status, const std::string &what);
    void endAai(const std::string &what);
    void endAaiQuietly();

    SpiMaster &master_;
    SpiStatusRegister &status_;
    const SpiFlashType &type_;
    std::function<std::string(uint32_t)> addressText_;
};
