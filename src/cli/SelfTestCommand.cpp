#include "SelfTestCommand.h"

#include "AdapterChooser.h"
#include "Ch341aSelfTest.h"
#include "Ch341aSpiMaster.h"
#include "Ch341aSpiStream.h"
#include "ChipLock.h"
#include "CliOptions.h"
#include "SimulatedSocket.h"
#include "UsbBulkPipe.h"
#include "UsbError.h"

#include <cstdio>
#include <memory>
#include <string>

namespace {

const char *kNothingSelected = "nothing was sent to a selected chip";

std::string number(const char *format, double value)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// "14.70 us (runs from 14.68 to 14.73 us)"
std::string figure(const Ch341aSelfTest::Samples &samples, const char *format, const std::string &unit)
{
    return number(format, samples.median()) + unit + " (runs from " + number(format, samples.lowest()) + " to "
           + number(format, samples.highest()) + unit + ")";
}

void measure(Ch341aSelfTest &test, std::ostream &out)
{
    const double clockingUs = 8e6 / Ch341aSpiMaster::kClockHz;
    // Each figure is measured before its line starts: a measurement that fails leaves no half line.
    const std::string byteTime = figure(test.spiByteTime(), "%.2f", " us");
    out << "SPI byte time: " << byteTime << "\n    "
        << Ch341aSelfTest::kLongRun << " packets of " << Ch341aSpiStream::kMaxSpiBytes
        << " bytes timed against 1, the slope per byte: the adapter's gaps and the USB turnaround between "
           "packets included (clocking alone at the nominal "
        << number("%.1f", Ch341aSpiMaster::kClockHz / 1e6) << " MHz: " << number("%.2f", clockingUs) << " us)\n";
    const std::string held = figure(test.heldAnswers(), "%.0f", "");
    out << "Held answers: " << held << "\n    "
        << "one-byte SPI packets the adapter took one at a time with no IN transfer under way, before one was "
           "not taken within "
        << Ch341aSelfTest::kTakeTime.count() << " ms (a packet waiting in its OUT buffer counts too)\n";
}

} // namespace

void SelfTestCommand::run(const CliOptions &options, std::ostream &out, std::ostream &err)
{
    SimulatedSocket socket;
    const AdapterChoice adapter = AdapterChooser().chooseCh341a(options.adapter.value_or(AdapterSetting{}), socket);
    if (!options.quiet)
        err << "kavlet-cli: " << adapter.statusText << '\n';
    // Another Kavlet's answers would be drained and its run broken; the model is this run's own.
    std::unique_ptr<ChipLock> lock;
    if (!adapter.simulated)
        lock = std::make_unique<ChipLock>(
            std::vector<ChipLock::Target>{{ChipLock::adapterLockFile(adapter.lockName),
                                           "the adapter (" + adapter.lockName + ")"}},
            [] {});
    out << "CH341A self-test at " << adapter.usbPipe->location() << ", on "
        << (adapter.simulated ? "the model's virtual clock" : "the host's clock") << "; each figure the median of "
        << Ch341aSelfTest::kRepeats << " runs\n";
    Ch341aSelfTest test(adapter.usbPipe);
    try {
        measure(test, out);
    } catch (const UsbError &error) {
        throw UsbError(std::string("the self-test stopped, no figure after those above was measured: ")
                       + error.what() + "; " + kNothingSelected);
    }
    out << "Every SPI byte was clocked with all chip selects high and the I2C side was not used: " << kNothingSelected
        << ".\n";
}
