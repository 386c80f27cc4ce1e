#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// The CH347's framed commands, each [command][length low][length high][payload] in a bulk OUT
// transfer of its own of at most 510 bytes (WCH's driver header, CH347_USB_MAX_BULK_SIZE; ufprog
// and flashrom keep to 510 as well), and what the device answers to each, in frames of the same
// shape. Command bytes and layouts as WCH's Linux driver (ch34x_mphsi.h,
// ch34x_mphsi_master_spi.c) defines them, checked against flashrom's ch347_spi.c, ufprog's
// ch347-spi.c and spi-nand-prog's ch347.c:
//   0xC0 SPI init: the 26-byte configuration; answered with one status byte, 0 when taken
//   0xC1 chip select: 10 bytes, five for CS0 then five for CS1: flags (bit 7 apply, bit 6
//        deselect, bit 5 deselect after the operation), the delay before the next operation after
//        selecting (us, 16 bits), the delay after deselecting (us, 16 bits); not answered
//   0xC3 read: the byte count (32 bits); answered with frames of up to 507 data bytes
//   0xC4 write: up to 507 bytes; answered with one status byte, 0 when done
//   0xCA information: one byte, 0 for the firmware (answered with its version, low byte first),
//        1 for the configuration in force (answered with its 26 bytes)
//   0xE2 the CH347F's pin functions: 8 bytes; answered with a status byte, 0 when taken
// All numbers are little-endian.
class Ch347Frames {
public:
    static constexpr uint8_t kSpiInit = 0xC0;
    static constexpr uint8_t kChipSelect = 0xC1;
    static constexpr uint8_t kSpiRead = 0xC3;
    static constexpr uint8_t kSpiWrite = 0xC4;
    static constexpr uint8_t kInformation = 0xCA;
    static constexpr uint8_t kFunctions = 0xE2;
    static constexpr std::size_t kMaxFrame = 510;
    static constexpr std::size_t kHeader = 3;
    static constexpr std::size_t kMaxPayload = kMaxFrame - kHeader;
    // The longest delay a chip select frame carries.
    static constexpr std::chrono::microseconds kMaxDelay{65535};

    // What the device sends back for one frame.
    struct Answer {
        uint8_t command;
        // Data bytes in all (a read's may come in several frames); for a status answer, 1.
        uint32_t length;
        // A status byte, which must read 0; else data, which goes to the answer in order.
        bool status;
        // One frame of whatever length (the information answer, which firmwares may lengthen).
        bool anyLength;
    };

    static constexpr std::size_t kConfigLength = 26;
    // Mode 0-3, the clock 60 MHz / 2^divisor (0-7), both chip selects active low, most
    // significant bit first, FF clocked out while reading; the rest (the I2C bits among them) as
    // in current, the configuration the device reported (WCH's driver changes it so too).
    void init(unsigned mode, unsigned divisor, std::vector<uint8_t> current);
    void readConfiguration();
    void select();
    // The device waits that long after chip select rises before it goes on (up to kMaxDelay).
    void deselect(std::chrono::microseconds wait);
    void write(const std::vector<uint8_t> &bytes);
    // Returns the place of the first byte read in the data answered.
    std::size_t read(uint32_t count);
    void firmware();
    // The CH347F's pins as SPI and I2C together, as WCH's driver sets them when it starts.
    void spiAndI2cPins();

    const std::vector<std::vector<uint8_t>> &frames() const { return frames_; }
    const std::vector<Answer> &answers() const { return answers_; }
    // Data bytes answered in all.
    std::size_t dataLength() const { return dataLength_; }
    // SPI bytes clocked, for time limits.
    std::size_t busBytes() const { return busBytes_; }

private:
    std::vector<uint8_t> &frame(uint8_t command, std::size_t payload);
    void chipSelect(uint8_t flags, std::chrono::microseconds wait);

    std::vector<std::vector<uint8_t>> frames_;
    std::vector<Answer> answers_;
    std::size_t dataLength_ = 0;
    std::size_t busBytes_ = 0;
};
