// What confirming a dump costs: a 4 MB SPI flash (W25Q32) read as kavlet-cli read reads it, twice
// through the engine with the two reads compared, against two plain reads and against one (read
// --once), on the CH341A model (one unread answer held, 1 ms a USB transfer, 14.7 us a SPI byte).
// The reads go by the model's clock; the comparison, which the model's clock does not see, by
// the machine's. Goal: the confirmed read within 1.05 of two reads.
#include "Ch341aSpiMaster.h"
#include "DeviceEngine.h"
#include "OperationObserver.h"
#include "ReadComparison.h"
#include "SimByteBus.h"
#include "SimCh341a.h"
#include "SimSpiFlash.h"
#include "SpiFlashChipAccess.h"
#include "SpiFlashIdentity.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr double kGoal = 1.05;
constexpr std::chrono::nanoseconds kByteTime{14700};

class Quiet : public OperationObserver {
public:
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

} // namespace

int main()
{
    try {
        auto flash = std::shared_ptr<SimSpiFlash>(SimSpiFlash::create("W25Q32"));
        for (size_t i = 0; i < flash->memory().size(); ++i)
            flash->memory()[i] = static_cast<uint8_t>(i * 13 + (i >> 12));
        auto device = std::make_shared<SimCh341a>(std::make_shared<SimByteBus>(),
                                                  SimCh341a::Options{1, std::chrono::milliseconds(1), kByteTime});
        device->spi().insert(flash);
        auto master = std::make_shared<Ch341aSpiMaster>(device);
        SpiFlashChipAccess chip(master, SpiFlashIdentity::identify(*master, "W25Q32").type());
        Quiet quiet;
        const auto readOnce = [&] {
            std::vector<uint8_t> bytes;
            bytes.reserve(chip.size());
            DeviceEngine::readDevice(chip, quiet, [&bytes](uint8_t value) { bytes.push_back(value); });
            return bytes;
        };

        auto start = device->elapsed();
        const std::vector<uint8_t> once = readOnce();
        const double one = std::chrono::duration<double>(device->elapsed() - start).count();

        start = device->elapsed();
        const std::vector<uint8_t> first = readOnce();
        const std::vector<uint8_t> again = readOnce();
        const double two = std::chrono::duration<double>(device->elapsed() - start).count();
        const auto compareStart = std::chrono::steady_clock::now();
        const bool same = ReadComparison::compare(first, again, {{0, chip.size()}}).same();
        const double compare = std::chrono::duration<double>(std::chrono::steady_clock::now() - compareStart).count();

        const double ratio = (two + compare) / (2 * one);
        std::printf("read --once: %.1f s on the model's clock\n", one);
        std::printf("read (confirmed): %.1f s for the two reads + %.3f s to compare them = %.3f of two reads "
                    "(goal %.2f)%s\n",
                    two, compare, ratio, kGoal, same && once == first ? "" : ", READS DIFFER");
        return same && once == first && ratio <= kGoal ? 0 : 2;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
}
