// The main window on a real X server with no window manager, as under Xvfb or a bare X session:
// asked to open maximized, nothing maximizes it, and the status line's height is known only once
// the window is on the screen.
#include "../FormInFolder.h"

#include "TMainFormUi.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QtTest>

class TestMaximizedWindow : public QObject {
    Q_OBJECT

private slots:
    void theClientAreaKeepsItsRoomUnderTheStatusLine();
};

void TestMaximizedWindow::theClientAreaKeepsItsRoomUnderTheStatusLine()
{
    if (QGuiApplication::platformName() != QStringLiteral("xcb"))
        QSKIP("needs an X server (run under xvfb-run)");
    FormInFolder window;
    QDir().mkpath(window.path(QStringLiteral("config")));
    writeFile(window.path(QStringLiteral("config/Kavlet.INI")), "[Adapter]\nKind=simulator:ch341\n");
    window.form().LoadConfig();
    window.form().showMaximized();
    QVERIFY(QTest::qWaitForWindowExposed(&window.form()));
    QTest::qWait(200);

    const QWidget *client = window.form().centralWidget();
    QVERIFY2(client->height() >= TMainFormUi::kClientHeight,
             qPrintable(QStringLiteral("client area %1 of %2 pixels high")
                            .arg(client->height())
                            .arg(TMainFormUi::kClientHeight)));
    const QPushButton *read = window.form().ReadBtn;
    QVERIFY(client->rect().contains(read->mapTo(client, read->rect().bottomRight())));
}

QTEST_MAIN(TestMaximizedWindow)
#include "tst_MaximizedWindow.moc"
