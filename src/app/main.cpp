#include "ChipList.h"
#include "ChipListError.h"
#include "ErrorBox.h"
#include "KavletApplication.h"
#include "SignalWatcher.h"
#include "TAboutBox.h"
#include "TAdapterForm.h"
#include "THelpForm.h"
#include "TMainForm.h"
#include "TSetupForm.h"
#include "TSplashForm.h"

#include "IoError.h"

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    try {
        ChipList::load();
    } catch (const ChipListError &error) {
        // Nothing of the lists was taken: the window runs with the chip list built into it.
        showErrorBox(QString::fromStdString(error.what())
                     + QStringLiteral("\n\nKavlet goes on with its built-in chip list."));
    }

    auto splash = std::make_unique<TSplashForm>();
    SplashForm = splash.get();
    SplashForm->show();
    // Qt activates windows asynchronously, so the activation handler is called right after showing.
    SplashForm->FormActivate(SplashForm);
    SplashForm->repaint();

    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));

    auto mainForm = std::make_unique<TMainForm>();
    MainForm = mainForm.get();
    auto setupForm = std::make_unique<TSetupForm>();
    SetupForm = setupForm.get();
    auto adapterForm = std::make_unique<TAdapterForm>();
    AdapterForm = adapterForm.get();
    auto aboutBox = std::make_unique<TAboutBox>();
    AboutBox = aboutBox.get();
    auto helpForm = std::make_unique<THelpForm>();
    HelpForm = helpForm.get();

    SplashForm->hide();
    splash.reset();
    SplashForm = nullptr;

    std::unique_ptr<SignalWatcher> signalWatcher;
    try {
        signalWatcher = std::make_unique<SignalWatcher>([] { MainForm->stopForSignal(); });
    } catch (const IoError &error) {
        std::fprintf(stderr, "kavlet: %s; a kill ends an operation without a report\n", error.what());
    }

    MainForm->showMaximized();
    return application.exec();
}
