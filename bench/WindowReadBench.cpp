// Times a full 24C16 read in the main window (ReadBtn on the simulated adapter, offscreen) against
// the same read on the bare bus (the engine with an observer that shows nothing), and prints the
// ratio: what the per-byte display and the message pump cost. The runs alternate and the best
// of each is taken, so a burst of load on the machine weighs on neither side alone.
#include "DeviceEngine.h"
#include "OperationObserver.h"
#include "PortChipAccess.h"
#include "SimulatedAdapter.h"
#include "TMainForm.h"
#include "TPORT.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class SilentObserver : public OperationObserver {
public:
    void pumpEvents() override {}
    void showProgress(int, uint32_t) override {}
    void showData(uint8_t) override {}
};

template <typename Run> double seconds(Run run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir folder;
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.path().toLocal8Bit());
    QFile ini(folder.filePath(QStringLiteral("Kavlet.INI")));
    if (!ini.open(QIODevice::WriteOnly) || ini.write("[Adapter]\nKind=simulator\n") < 0)
        return 1;
    ini.close();
    QDir::setCurrent(folder.path());

    QApplication application(argc, argv);
    TMainForm form;
    MainForm = &form;
    form.show();
    form.N24c161->trigger();
    auto *adapter = dynamic_cast<SimulatedAdapter *>(PortIO.backend().get());
    if (!adapter || !adapter->chip()) {
        std::printf("the window is not on the simulated adapter\n");
        return 1;
    }
    for (std::size_t a = 0; a < adapter->chip()->size(); ++a)
        adapter->chip()->setByte(a, static_cast<uint8_t>(a * 7));
    application.processEvents();

    constexpr int kRuns = 5;
    std::vector<double> window;
    std::vector<double> bare;
    std::vector<uint8_t> sink;
    sink.reserve(2048);
    for (int run = 0; run < kRuns; ++run) {
        window.push_back(seconds([&] { form.ReadBtn->click(); }));
        // The page shown at the end is painted once the handler has returned, as in the program;
        // left pending, it would land in the next read's first byte.
        application.processEvents();
        bare.push_back(seconds([&] {
            SilentObserver observer;
            sink.clear();
            PortChipAccess chip;
            DeviceEngine::readDevice(chip, observer, [&sink](uint8_t value) { sink.push_back(value); });
        }));
    }
    const double bestWindow = *std::min_element(window.begin(), window.end());
    const double bestBare = *std::min_element(bare.begin(), bare.end());
    const double ratio = bestWindow / bestBare;
    std::printf("24C16 full read, best of %d: window %.3f s, bare bus %.3f s, ratio %.3f (goal <= 1.05) %s\n",
                kRuns, bestWindow, bestBare, ratio, ratio <= 1.05 ? "met" : "MISSED");
    std::printf("all runs, window:");
    for (double s : window)
        std::printf(" %.3f", s);
    std::printf("\nall runs, bare:  ");
    for (double s : bare)
        std::printf(" %.3f", s);
    std::printf("\n");
    MainForm = nullptr;
    return ratio <= 1.05 ? 0 : 2;
}
