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
