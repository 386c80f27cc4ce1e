// Times a 24C16 read and write on the simulated adapter, with the fast transfers (sequential
// reads, page writes) and byte by byte, against the floors the bus allows: its line changes
// held 5 us each, and for writes the chip's write cycle once per page. The goals are on the
// wall time of one run; the figures from the median run (a block read, a page written) leave
// out the time the scheduler gave to other processes, to tell that from the code's own cost.
#include "BitBangMaster.h"
#include "DeviceCatalogue.h"
#include "DeviceEngine.h"
#include "EepromChipAccess.h"
#include "OperationObserver.h"
#include "PortChipAccess.h"
#include "SharedState.h"
#include "SimulatedAdapter.h"
#include "TPORT.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr double kHalfPeriod = 5e-6;

// Shows nothing; notes when each run starts (the engine lets the front end in before each).
class RunClock : public OperationObserver {
public:
    void pumpEvents() override { starts_.push_back(Clock::now()); }
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}

    void clear() { starts_.clear(); }
    // The median run's duration times the number of runs; the last run ends at end.
    double medianTimesRuns(Clock::time_point end) const
    {
        std::vector<double> runs;
        for (std::size_t i = 0; i < starts_.size(); ++i) {
            const Clock::time_point stop = i + 1 < starts_.size() ? starts_[i + 1] : end;
            runs.push_back(std::chrono::duration<double>(stop - starts_[i]).count());
        }
        std::nth_element(runs.begin(), runs.begin() + static_cast<std::ptrdiff_t>(runs.size() / 2), runs.end());
        return runs[runs.size() / 2] * static_cast<double>(runs.size());
    }

private:
    std::vector<Clock::time_point> starts_;
};

// Wall time of work, and through clock the median figure for the same work.
double seconds(RunClock &clock, double &median, const std::function<void()> &work)
{
    clock.clear();
    const auto start = Clock::now();
    work();
    const auto end = Clock::now();
    median = clock.medianTimesRuns(end);
    return std::chrono::duration<double>(end - start).count();
}

bool report(const char *what, double ratio, double goal, bool atMost)
{
    const bool met = atMost ? ratio <= goal : ratio >= goal;
    std::printf("%-44s %7.3f (goal %s %.2f) %s\n", what, ratio, atMost ? "<=" : ">=", goal, met ? "met" : "MISSED");
    return met;
}

} // namespace

int main()
{
    auto adapter = std::make_shared<SimulatedAdapter>(0x378);
    SimChip *chip = adapter->insertChip("24C16");
    PortIO.setBackend(adapter);
    DataPort = 0x378;
    StatusPort = 0x379;
    ControlPort = 0x37A;
    const DeviceEntry &entry = *DeviceCatalogue::findByName("24C16");
    DeviceCatalogue::select(entry);
    const EepromType &type = *entry.type;
    std::vector<uint8_t> image(type.size);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * 7 + i / 256);

    RunClock observer;
    double fastWriteMedian = 0;
    double fastReadMedian = 0;
    double ignored = 0;
    std::vector<uint8_t> read;
    const auto sink = [&read](uint8_t value) { read.push_back(value); };
    auto master = std::make_shared<BitBangMaster>();
    EepromChipAccess fast(master, type, EepromChipAccess::Mode::Fast);
    PortChipAccess bytes;

    const double fastWrite = seconds(observer, fastWriteMedian, [&] { DeviceEngine::writeDevice(fast, image, observer); });
    const bool writtenRight = chip->memory() == image;
    const uint64_t before = master->lineChanges();
    read.clear();
    const double fastRead = seconds(observer, fastReadMedian, [&] { DeviceEngine::readDevice(fast, observer, sink); });
    const double fastReadFloor = static_cast<double>(master->lineChanges() - before) * kHalfPeriod;
    const bool readRight = read == image;
    read.clear();
    const double byteRead = seconds(observer, ignored, [&] { DeviceEngine::readDevice(bytes, observer, sink); });
    chip->fill(0xFF);
    const double byteWrite = seconds(observer, ignored, [&] { DeviceEngine::writeDevice(bytes, image, observer); });

    // A page write: START, control byte, word address and the page's bytes with their
    // acknowledges (27 line changes each), STOP.
    const double pages = static_cast<double>(type.size / type.pageSize);
    const double pageFloor = (4 + 27.0 * (1 + type.addressBytes + type.pageSize) + 4) * kHalfPeriod;
    const double writeFloor = pages * (std::chrono::duration<double>(type.writeCycle).count() + pageFloor);

    std::printf("24C16 on the simulated adapter: fast read %.3f s, byte read %.3f s, fast write %.3f s, "
                "byte write %.3f s\n", fastRead, byteRead, fastWrite, byteWrite);
    bool met = report("fast read / its bus floor", fastRead / fastReadFloor, 1.05, true);
    met = report("byte read / fast read", byteRead / fastRead, 4.0, false) && met;
    met = report("fast write / (pages x write cycle + bus floor)", fastWrite / writeFloor, 1.10, true) && met;
    met = report("byte write / fast write", byteWrite / fastWrite, 10.0, false) && met;
    std::printf("from the median run: fast read %.3f of its floor, fast write %.3f of its reference\n",
                fastReadMedian / fastReadFloor, fastWriteMedian / writeFloor);
    if (!writtenRight || !readRight) {
        std::printf("the image did not come back\n");
        return 1;
    }
    return met ? 0 : 2;
}
