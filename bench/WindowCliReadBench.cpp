// Times a full read in the main window (the type chosen from its menu, ReadBtn clicked,
// offscreen) against kavlet-cli's read of the same chip on the same simulated adapter, run in
// the same process with the same Kavlet.INI, and prints the ratio for each: what the window's
// per-byte display and message pump cost on top of the adapter. The cases: a classic 24C16 on
// the message-level CH341A and i2c-dev models, the W25Q32 (4 MB) and W25Q128 (16 MB) flashes
// on the CH341A's SPI side and on spidev (the bit-banged port model, in real time, is
// kavlet_bench_windowread's). Should show every ratio at or below 1.05 where kavlet-cli's read
// takes 50 ms or more. Below that (the 24C16 on a message-level model: about 1 ms, the models
// keep virtual time) what is left is the window's fixed cost, one repaint as the read starts
// and the page shown at its end, a few ms, printed beside the ratio. The runs alternate and the best of each is taken, so a burst of
// load on the machine weighs on neither side alone. Arguments "DEVICE KIND" run one case.
#include "KavletCli.h"
#include "TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenuBar>
#include <QPushButton>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The goal holds for reads at least this long (seconds).
constexpr double kShortestGoverned = 0.05;

struct Case {
    const char *kind;
    const char *device;
    const char *menuItem;
    int size;
    int runs;
};

template <typename Run> double seconds(Run run)
{
    const auto start = Clock::now();
    run();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The chip holds a pattern, not the erased state, so every byte read is news.
QByteArray pattern(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * 7 + i / 256 * 61);
    return bytes;
}

// The ratio of the best window and CLI times of one case (0 for a read too short to hold to
// the goal), or a negative one when a run failed.
double measure(QApplication &application, const Case &c)
{
    QTemporaryDir folder;
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", folder.filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath(QStringLiteral("data")).toLocal8Bit());
    QDir::setCurrent(folder.path());
    const QByteArray contents = pattern(c.size);
    if (!writeFile(folder.filePath(QStringLiteral("config/Kavlet.INI")),
                   QByteArray("[Adapter]\nKind=") + c.kind + "\n")
        || !writeFile(folder.filePath(QStringLiteral("data/kavlet/%1.bin").arg(QLatin1String(c.device))), contents))
        return -1;

    TMainForm form;
    MainForm = &form;
    form.show();
    auto *item = form.menuBar()->findChild<QAction *>(QLatin1String(c.menuItem));
    if (!item)
        return -1;
    item->trigger();
    application.processEvents();
    const std::string output = folder.filePath(QStringLiteral("cli.bin")).toStdString();
    const std::vector<std::string> arguments{"--device", c.device, "read", output};

    std::vector<double> window;
    std::vector<double> cli;
    bool ok = true;
    for (int run = 0; run < c.runs; ++run) {
        window.push_back(seconds([&] { form.ReadBtn->click(); }));
        // The page shown at the end is painted once the handler has returned, as in the program.
        application.processEvents();
        std::ostringstream out;
        std::ostringstream err;
        cli.push_back(seconds([&] { ok = ok && KavletCli::run(arguments, out, err, false) == KavletCli::Done; }));
        QFile image(QString::fromStdString(output));
        QFile workFile(folder.filePath(QStringLiteral("Tempor.tmp")));
        ok = ok && image.open(QIODevice::ReadOnly) && image.readAll() == contents
             && workFile.open(QIODevice::ReadOnly) && workFile.readAll() == contents;
        if (!ok)
            std::printf("%s on %s: %s\n", c.device, c.kind, err.str().c_str());
    }
    MainForm = nullptr;
    if (!ok)
        return -1;
    const double bestWindow = *std::min_element(window.begin(), window.end());
    const double bestCli = *std::min_element(cli.begin(), cli.end());
    const double ratio = bestWindow / bestCli;
    if (bestCli < kShortestGoverned) {
        std::printf("%-8s on %-17s best of %d: window %7.3f s, kavlet-cli %7.3f s, ratio %.3f (a read this short "
                    "weighs the window's fixed %.1f ms alone)\n",
                    c.device, c.kind, c.runs, bestWindow, bestCli, ratio, (bestWindow - bestCli) * 1000);
        return 0;
    }
    std::printf("%-8s on %-17s best of %d: window %7.3f s, kavlet-cli %7.3f s, ratio %.3f %s\n", c.device, c.kind,
                c.runs, bestWindow, bestCli, ratio, ratio <= 1.05 ? "met" : "MISSED");
    return ratio;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QApplication application(argc, argv);
    const Case cases[] = {
        {"simulator:ch341", "24C16", "N24c161", 2048, 20},
        {"simulator:i2c-dev", "24C16", "N24c161", 2048, 20},
        {"simulator:ch341", "W25Q32", "Nw25q321", 4 << 20, 5},
        {"simulator:spidev", "W25Q32", "Nw25q321", 4 << 20, 5},
        {"simulator:ch341", "W25Q128", "Nw25q1281", 16 << 20, 3},
        {"simulator:spidev", "W25Q128", "Nw25q1281", 16 << 20, 3},
    };
    std::printf("the goal: the window's read within 1.05 of kavlet-cli's\n");
    bool met = true;
    for (const Case &c : cases) {
        // One case by its device and adapter, as "W25Q32 simulator:spidev".
        if (argc == 3 && (std::strcmp(argv[1], c.device) != 0 || std::strcmp(argv[2], c.kind) != 0))
            continue;
        const double ratio = measure(application, c);
        if (ratio < 0)
            std::printf("%s on %s: the read failed or read wrong\n", c.device, c.kind);
        met = met && ratio >= 0 && ratio <= 1.05;
    }
    return met ? 0 : 2;
}
