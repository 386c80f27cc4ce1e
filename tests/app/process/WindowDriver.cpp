// The main window in a process of its own, watching signals as the program does, for
// tst_SignalStop: it chooses a chip, writes image.bin from the current folder to it, and says
// "ready" on its standard output once the write has gone BYTES into a phase; with "box" a
// help box then opens and holds the write. "idle" says "ready" with nothing running.
//
//   WindowDriver MENU-ITEM PHASE BYTES [box]
//   WindowDriver idle

#include "KavletApplication.h"
#include "SignalWatcher.h"
#include "SimChip.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"
#include "TMainForm.h"

#include "Thexedit.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

void sayReady()
{
    std::fputs("ready\n", stdout);
    std::fflush(stdout);
}

void startWrite(TMainForm &form, char **argv, bool openBox)
{
    form.findChild<QAction *>(QString::fromLatin1(argv[1]))->trigger();
    if (const auto bitBanged = form.simulatedSocket().adapter(); bitBanged && bitBanged->chip())
        bitBanged->chip()->setWriteCycle(std::chrono::microseconds(50));
    QFile image(QStringLiteral("image.bin"));
    if (!image.open(QIODevice::ReadOnly))
        qFatal("no image.bin");
    const QByteArray bytes = image.readAll();
    form.CreateWorkFile();
    form.WorkFile.writeBytes(std::vector<uint8_t>(bytes.begin(), bytes.end()));
    form.ShowImage();

    const QString phase = QString::fromLatin1(argv[2]);
    const int wanted = std::atoi(argv[3]);
    // The Address field follows at the screen's pace: ready once it shows that far into the phase.
    const auto said = std::make_shared<bool>(false);
    QObject::connect(form.hexedit2, &QLineEdit::textChanged, &form, [&form, phase, wanted, said, openBox] {
        if (*said || form.Panel1->text() != phase || form.hexedit2->text().toUInt(nullptr, 16) < unsigned(wanted))
            return;
        *said = true;
        sayReady();
        if (openBox)
            QTimer::singleShot(0, form.RW1, &QAction::trigger);
    });
    QTimer::singleShot(0, form.Writebtn, &QPushButton::click);
}

} // namespace

int main(int argc, char **argv)
{
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TMainForm form;
    MainForm = &form;
    SignalWatcher signalWatcher([] { MainForm->stopForSignal(); });
    form.show();
    if (argc >= 4)
        startWrite(form, argv, argc >= 5);
    else
        QTimer::singleShot(0, [] { sayReady(); });
    return application.exec();
}
