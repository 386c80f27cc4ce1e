#pragma once

#include "UsbBulkPipe.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class SimByteBus;
class UsbErrors;

// The far side of a USB adapter behind its two bulk endpoints, for the models of the devices:
// it takes OUT transfers packet by packet, hands each packet to the device (runPacket), and
// fills IN transfers with the answer packets the device returns, a short one ending its
// transfer. The device holds only so many unread answers and takes no packet while that many
// wait for the host, or while a packet's work waits for room for its answers (resume).
// Time is virtual, on the simulated bus's clock: a set latency per USB transfer, from its start
// until the device sees its first packet or hands over its first answer, and at least until it
// completes. Transfers under way at the same time wait at the same time.
class SimUsbDevice : public UsbBulkPipe {
public:
    struct Endpoints {
        // wMaxPacketSize of both bulk endpoints.
        std::size_t packet;
        // Answer packets waiting for the host before the device stops taking packets.
        std::size_t heldAnswers;
        // What one bulk transfer costs.
        std::chrono::microseconds transferLatency;
    };

    SimUsbDevice(std::shared_ptr<SimByteBus> clock, const UsbErrors &errors, Endpoints endpoints);

    void startOut(const std::vector<uint8_t> &data) override;
    void startIn(std::size_t length) override;
    std::optional<Completion> wait(std::chrono::milliseconds timeout) override;
    void cancel() override;
    std::string location() const override { return "simulated USB"; }
    std::chrono::microseconds elapsed() const override;
    void pause(std::chrono::microseconds time) override;

    // The device alone, for a stand-in that plays the host controller itself. One OUT packet:
    // false when the device takes none now.
    bool takePacket(const uint8_t *packet, std::size_t length);
    // The oldest answer packet the host has not read, once the device has made it.
    std::optional<std::vector<uint8_t>> takeAnswer();

    unsigned outTransfers() const { return outTransfers_; }
    unsigned inTransfers() const { return inTransfers_; }
    unsigned outPackets() const { return outPackets_; }
    unsigned inPackets() const { return inPackets_; }

    // Streams a real device would not run as meant, as the model carried them out.
    const std::vector<std::string> &faults() const { return faults_; }

    // The cable comes out after this many more OUT packets have run: the rest of that transfer
    // and every later one fail as libusb reports a vanished device.
    void unplugAfter(unsigned packets) { packetsLeft_ = packets; }
    bool pluggedIn() const { return packetsLeft_ != 0; }
    // The device hangs after this many more OUT packets: it takes no more and answers nothing.
    void stallAfter(unsigned packets) { packetsToStall_ = packets; }

protected:
    // Runs one OUT packet; its answers go to answer().
    virtual void runPacket(const uint8_t *packet, std::size_t length) = 0;
    // Goes on with work a packet left for want of room for its answers; false when there is none.
    virtual bool resume() { return false; }
    virtual bool working() const { return false; }

    void answer(std::vector<uint8_t> packet);
    bool roomForAnswer() const;
    void fault(const std::string &what);
    // Device time passing, in picoseconds so that bus clocks add up exactly.
    void elapsePicoseconds(uint64_t picoseconds);
    uint64_t nowNs() const;
    SimByteBus &clock() { return *clock_; }
    const UsbErrors &errors() const { return errors_; }

private:
    struct OutTransfer {
        std::vector<uint8_t> data;
        std::size_t next;
        uint64_t startUs;
    };
    struct InTransfer {
        std::size_t length;
        std::vector<uint8_t> data;
        uint64_t startUs;
    };
    struct Done {
        Completion completion;
        uint64_t atUs;
    };

    bool step();
    bool fillIn();
    bool feedOut();
    bool goOn();
    void complete(Completion completion, uint64_t startUs);
    uint64_t latencyUs() const;

    std::shared_ptr<SimByteBus> clock_;
    const UsbErrors &errors_;
    Endpoints endpoints_;
    uint64_t picoseconds_ = 0;
    std::deque<std::vector<uint8_t>> answers_;
    std::deque<OutTransfer> outs_;
    std::deque<InTransfer> ins_;
    std::deque<Done> done_;
    unsigned outTransfers_ = 0;
    unsigned inTransfers_ = 0;
    unsigned outPackets_ = 0;
    unsigned inPackets_ = 0;
    unsigned packetsLeft_ = ~0u;
    unsigned packetsToStall_ = ~0u;
    std::vector<std::string> faults_;
};
