#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

class UsbBulkPipe;

// Measures what the CH341A's documents leave open, on the device itself and without reaching
// any chip: every run first drives the pins with all selects high, and only then clocks SPI
// packets, so no chip listens. Each figure is measured kRepeats times on the pipe's clock (real
// time on hardware, the model's own on a model). Failures throw UsbError; the pipe is left
// with nothing under way and no answer waiting.
class Ch341aSelfTest {
public:
    static constexpr std::size_t kRepeats = 5;
    // SPI packets of the long run, timed against a run of one.
    static constexpr std::size_t kLongRun = 32;
    // An OUT packet the device takes completes within a frame or two; one not done by then
    // waits for the host to read an answer.
    static constexpr std::chrono::milliseconds kTakeTime{50};
    // More than any device should hold; one that takes this many holds none back at all.
    static constexpr std::size_t kMostHeld = 32;

    // Each repeat's figure, in the order measured.
    struct Samples {
        std::vector<double> values;
        double median() const;
        double lowest() const;
        double highest() const;
    };

    explicit Ch341aSelfTest(std::shared_ptr<UsbBulkPipe> pipe);

    // Microseconds per SPI byte in a stream of full packets, the adapter's gaps and the USB
    // turnaround between packets included: the slope between a long run and a short one.
    Samples spiByteTime();
    // Answer packets the device holds unread: SPI packets of one byte it takes, one at a time,
    // with no IN transfer under way, before one is not taken within kTakeTime.
    Samples heldAnswers();

private:
    std::chrono::microseconds timeSpiRun(std::size_t packets);
    std::size_t countTaken();
    bool taken(const std::vector<uint8_t> &transfer);
    // Calls off the transfer the device did not take and reads the answers it holds.
    void leaveClean();
    template <class Measure>
    Samples repeat(Measure measure);

    std::shared_ptr<UsbBulkPipe> pipe_;
};
