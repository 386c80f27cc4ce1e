#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class SimSpiTarget;

// The far side of a serprog board's serial line, from the serprog protocol document (flashrom's
// serprog-protocol): it takes bytes as they come, answers each complete command with ACK and
// its return bytes, NAK for one it does not implement, NAK ACK for SYNCNOP, and runs O_SPIOP on
// the chip in its socket, chip select low for the operation. What a firmware implements, its
// buffer and length limits and its clocks are its Firmware; the weakest allowed is a 16-byte
// serial buffer whose overflow is lost. Time is virtual, the chip's and the link's.
class SimSerprog {
public:
    struct Firmware {
        std::string name = "sim-serprog";
        uint16_t interfaceVersion = 1;
        // Commands it implements (listed in its command map); ones outside answer NAK.
        std::vector<uint8_t> commands{0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x08, 0x10,
                                      0x11, 0x12, 0x13, 0x14, 0x15};
        uint16_t serialBuffer = 64;
        // Q_WRNMAXLEN and Q_RDNMAXLEN; 0 says no limit (2^24, more than a 24-bit length holds).
        uint32_t writeMax = 264;
        uint32_t readMax = 4096;
        uint8_t busTypes = 0x08;
        // The clocks it can run, fastest first; S_SPI_FREQ takes the fastest not above the one asked.
        std::vector<uint32_t> clocksHz{12000000, 6000000, 3000000, 1000000, 250000};
        // A command it lists but answers with NAK (a firmware's bug), or none (0xFF).
        uint8_t refuses = 0xFF;
        // USB full speed as a CDC port runs it: what a byte and a turnaround cost.
        std::chrono::nanoseconds byteTime{1000};
        std::chrono::microseconds turnaround{1000};
    };

    explicit SimSerprog(Firmware firmware);
    ~SimSerprog();

    void insert(std::shared_ptr<SimSpiTarget> chip) { chip_ = std::move(chip); }
    const Firmware &firmware() const { return firmware_; }

    // Bytes from the host, in the order sent; what the device sends back is then in answers().
    void receive(const std::vector<uint8_t> &bytes);
    // Takes up to count bytes of what the device has sent.
    std::vector<uint8_t> answers(std::size_t count);
    std::size_t pending() const { return output_.size(); }

    std::chrono::nanoseconds elapsed() const { return now_; }
    void pass(std::chrono::nanoseconds time);
    uint32_t clockHz() const { return clockHz_; }
    bool pinsDriven() const { return pinsDriven_; }

    // Faults: after that many more bytes from the host the board is pulled (the line goes away)
    // or stops answering; ~0u for never.
    void pullAfter(unsigned bytes) { pullAfter_ = bytes; }
    void silenceAfter(unsigned bytes) { silenceAfter_ = bytes; }
    bool pulled() const { return pulled_; }
    // What a correct host never makes it see: an unlisted command, an overflowing buffer, an
    // operation longer than its limits, SPI use before the pins are driven.
    const std::vector<std::string> &faults() const { return faults_; }

private:
    bool lists(uint8_t command) const;
    std::size_t lengthOf(const std::vector<uint8_t> &request) const;
    void execute(const std::vector<uint8_t> &request);
    void answer(const std::vector<uint8_t> &bytes);
    void spiOperation(const std::vector<uint8_t> &request);
    void setFrequency(const std::vector<uint8_t> &request);

    Firmware firmware_;
    std::shared_ptr<SimSpiTarget> chip_;
    std::vector<uint8_t> request_;
    std::vector<uint8_t> output_;
    // Requests since the host last read: past the first, more bytes than the serial buffer holds
    // are lost.
    std::size_t sinceRead_ = 0;
    unsigned requestsSinceRead_ = 0;
    std::chrono::nanoseconds now_{0};
    uint32_t clockHz_;
    bool pinsDriven_ = true;
    bool awaited_ = false;
    unsigned pullAfter_ = ~0u;
    unsigned silenceAfter_ = ~0u;
    bool pulled_ = false;
    bool silent_ = false;
    std::vector<std::string> faults_;
};
