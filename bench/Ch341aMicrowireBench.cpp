// A 93C86 read and written through the CH341A's UIO stream, on the model of the device holding
// one unread answer packet, 1 ms per USB transfer and 1 us per UIO command. The wire is the
// same run on a device whose transfers cost nothing: its bit steps at the stream's own pace,
// the write cycles waited on the adapter included. The USB part is the run on a device whose
// commands take no time: the transfers the packing needs (a sampled bit is three commands, so
// ten of them fill a packet and its answer), at most UsbBulkPipe::kQueue under way each way.
// Shows how close the read comes to the wire plus the USB part (limit 1.15) and to the larger of
// the two (what full overlap would give), the write to the words' write time as the datasheet
// gives it (tWP, 10 ms) plus the wire (limit 1.15), and how many times faster the read is than
// one USB transfer per pin change and one per read of DO. The model's cycle is the datasheet's
// typical 4 ms, polled, and the wire run is that write on a device whose transfers cost nothing;
// the write also shows its ratio to that typical floor and to it plus one round trip a word:
// the stream cannot wait for DO, and the next word's WRITE may go only to a part seen ready, so
// that round trip is the least a word costs.
#include "Ch341aMicrowireMaster.h"
#include "Microwire93ChipAccess.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimMicrowireEeprom.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr double kLimit = 1.15;
constexpr std::chrono::milliseconds kTransfer{1};
// The AT93C86A's write time, tWP, as its datasheet gives it (at most; 4 ms typical).
constexpr std::chrono::milliseconds kDatasheetWrite{10};

struct Run {
    double seconds;
    unsigned roundTrips;
    unsigned long faults;
};

Run run(const char *typeName, bool write, std::chrono::microseconds latency,
        std::chrono::nanoseconds step = SimCh341a::Options().uioStepTime)
{
    const Microwire93Type type = Microwire93Type::byName(typeName);
    SimCh341a::Options options;
    options.transferLatency = latency;
    options.uioStepTime = step;
    auto far = std::make_shared<SimCh341a>(std::make_shared<SimByteBus>(), options);
    auto part = std::make_shared<SimMicrowireEeprom>(SimMicrowireSheet::slowest(type.size, type.wordBits));
    far->spi().insertMicrowire(part);
    auto master = std::make_shared<Ch341aMicrowireMaster>(far);
    Microwire93ChipAccess access(master, type, 3300);
    std::vector<uint8_t> bytes(type.size);
    for (uint32_t i = 0; i < type.size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + (i >> 8));
    part->memory() = bytes;
    const auto start = far->elapsed();
    unsigned long faults = 0;
    for (uint32_t address = 0; address < type.size;) {
        const uint32_t run = write ? access.writeRun(address) : access.readRun(address);
        std::vector<uint8_t> data(run);
        if (write) {
            for (uint8_t &byte : data)
                byte = static_cast<uint8_t>(~byte);
            access.write(address, data.data(), run);
        } else {
            access.read(address, data.data(), run);
            for (uint32_t i = 0; i < run; ++i)
                faults += data[i] != bytes[address + i];
        }
        address += run;
    }
    faults += far->faults().size() + far->spi().faults().size() + part->faults().size();
    return {std::chrono::duration<double>(far->elapsed() - start).count(), master->roundTrips(), faults};
}

} // namespace

int main()
{
    try {
        bool met = true;
        for (const char *name : {"93C86-x16", "93C86-x8"}) {
            const Run wire = run(name, false, std::chrono::microseconds(0));
            const Run usb = run(name, false, kTransfer, std::chrono::nanoseconds(0));
            const Run read = run(name, false, kTransfer);
            const double ratio = read.seconds / (wire.seconds + usb.seconds);
            const double overlapped = read.seconds / std::max(wire.seconds, usb.seconds);
            // One transfer per pin change (two a clock) and an OUT and an IN per read of DO.
            const double perChange = 4.0 * 8 * 2048 * std::chrono::duration<double>(kTransfer).count();
            met = met && ratio <= kLimit && read.faults == 0;
            std::printf("read %s: %.3f s on the model's clock in %u round trips; wire %.3f s, USB %.3f s: %.3f of "
                        "their sum (limit %.2f), %.3f of the larger; %.0f times faster than a transfer per pin "
                        "change (%.1f s)%s\n",
                        name, read.seconds, read.roundTrips, wire.seconds, usb.seconds, ratio, kLimit, overlapped,
                        perChange / read.seconds, perChange, read.faults ? ", READ WRONG" : "");
        }
        const char *name = "93C86-x16";
        const Run wire = run(name, true, std::chrono::microseconds(0));
        const Run write = run(name, true, kTransfer);
        const double typical = write.seconds / wire.seconds;
        const double perWord = write.seconds / (wire.seconds + 1024 * std::chrono::duration<double>(kTransfer).count());
        const auto cycle = SimMicrowireSheet::slowest(2048, 16).writeCycle;
        const double datasheetFloor =
            wire.seconds + 1024 * std::chrono::duration<double>(kDatasheetWrite - cycle).count();
        const double ratio = write.seconds / datasheetFloor;
        met = met && ratio <= kLimit && write.faults == 0;
        std::printf("write %s: %.3f s on the model's clock; 1024 words x %.0f ms (tWP) with the wire %.3f s: %.3f of "
                    "that (limit %.2f); x %.1f ms (typical, the model's) with the wire %.3f s: %.3f of that, %.3f "
                    "of that and a round trip a word; %u round trips%s\n",
                    name, write.seconds, std::chrono::duration<double, std::milli>(kDatasheetWrite).count(),
                    datasheetFloor, ratio, kLimit, std::chrono::duration<double, std::milli>(cycle).count(),
                    wire.seconds, typical, perWord, write.roundTrips, write.faults ? ", FAULTS" : "");
        return met ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
