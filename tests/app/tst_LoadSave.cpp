#include "FormInFolder.h"
#include "MessageBoxCatcher.h"

#include "FileDialogs.h"
#include "IoError.h"
#include "KavletApplication.h"
#include "TALed.h"
#include "THexGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QGroupBox>
#include <QtTest>

#include <optional>

class TestLoadSave : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void dialogSettings_data();
    void dialogSettings();
    void roundTrip_data();
    void roundTrip();
    void typedNameGetsBin();
    void cancelAndSaveWithoutImageChangeNothing();
    void workFileFollowsTheChosenFolder();
    void loadingTheWorkFileItself_data();
    void loadingTheWorkFileItself();
    void savingOntoTheWorkFileItself();
    void failedCopyLeavesTheFileClosed_data();
    void failedCopyLeavesTheFileClosed();
    void loadFailureIsShown();
    void saveIntoProtectedFolder();

private:
    void load(const QString &name);
    void save(const QString &name, const QString &filter = {});
    QString failureOf(const std::function<void()> &action);

    TMainForm &form() { return folder_->form(); }

    std::optional<FormInFolder> folder_;
};

void TestLoadSave::init()
{
    folder_.emplace();
}

void TestLoadSave::cleanup()
{
    folder_.reset();
}

void TestLoadSave::load(const QString &name)
{
    answerFileDialog(form().OpenDialog1, name);
    form().File21Click(form().File21);
}

void TestLoadSave::save(const QString &name, const QString &filter)
{
    answerFileDialog(form().SaveDialog1, name, filter);
    form().Save1Click(form().Save1);
}

QString TestLoadSave::failureOf(const std::function<void()> &action)
{
    try {
        action();
    } catch (const IoError &error) {
        return QString::fromUtf8(error.what());
    }
    return QStringLiteral("<no failure>");
}

void TestLoadSave::dialogSettings_data()
{
    QTest::addColumn<bool>("fenwid");
    QTest::newRow("with ~/Fenwid") << true;
    QTest::newRow("without") << false;
}

void TestLoadSave::dialogSettings()
{
    QFETCH(bool, fenwid);
    QFileDialog *open = form().OpenDialog1;
    QFileDialog *save = form().SaveDialog1;
    QCOMPARE(open->objectName(), QStringLiteral("OpenDialog1"));
    QCOMPARE(open->nameFilters(), (QStringList{"bin(*.bin)", "text(*.txt)", "all(*.*)"}));
    QCOMPARE(open->selectedNameFilter(), QStringLiteral("bin(*.bin)"));
    QCOMPARE(open->acceptMode(), QFileDialog::AcceptOpen);
    QCOMPARE(save->objectName(), QStringLiteral("SaveDialog1"));
    QCOMPARE(save->nameFilters(), (QStringList{"bin(*.bin)", "Text(*.txt)", "all(*.*)"}));
    QCOMPARE(save->selectedNameFilter(), QStringLiteral("bin(*.bin)"));
    QCOMPARE(save->acceptMode(), QFileDialog::AcceptSave);
    QCOMPARE(save->defaultSuffix(), QStringLiteral("bin"));
    QVERIFY(!save->testOption(QFileDialog::DontConfirmOverwrite));

    QDir().mkdir(QStringLiteral("elsewhere"));
    QDir::setCurrent(QStringLiteral("elsewhere"));
    if (fenwid)
        QDir::home().mkdir(QStringLiteral("Fenwid"));
    const QString expected = fenwid ? folder_->path(QStringLiteral("Fenwid")) : folder_->path(QStringLiteral("elsewhere"));
    QCOMPARE(FileDialogs::initialFolder(), expected);
    QString shown;
    QTimer::singleShot(0, open, [open, &shown] {
        shown = open->directory().absolutePath();
        open->reject();
    });
    form().File21Click(form().File21);
    QCOMPARE(shown, expected);
}

void TestLoadSave::roundTrip_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("filter");
    QTest::newRow("bin") << "image.bin" << 256 << "bin(*.bin)";
    QTest::newRow("txt") << "image.txt" << 300 << "Text(*.txt)";
    QTest::newRow("text of digits") << "digits.txt" << -1 << "Text(*.txt)";
    QTest::newRow("empty") << "empty.bin" << 0 << "all(*.*)";
    QTest::newRow("4096 bytes") << "big.bin" << 4096 << "bin(*.bin)";
}

void TestLoadSave::roundTrip()
{
    QFETCH(QString, name);
    QFETCH(int, size);
    QFETCH(QString, filter);
    const QByteArray bytes = size < 0 ? QByteArray("41 42") : countingBytes(size);
    writeFile(name, bytes);

    load(name);
    TMainForm &f = form();
    QVERIFY(f.ImageLoaded);
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), bytes);
    QVERIFY(f.GroupBox1->isEnabled());
    QVERIFY(f.ALed2->Value());
    QCOMPARE(f.ALed1->Value(), bytes.size() < 256);
    QCOMPARE(f.HexGrid1->Cells(0, 0).isEmpty(), bytes.isEmpty());

    save(QStringLiteral("copy-") + name, filter);
    QCOMPARE(readFile(QStringLiteral("copy-") + name), bytes);
    QCOMPARE(f.WorkFile.position(), uint64_t(bytes.size()));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), bytes);
}

void TestLoadSave::typedNameGetsBin()
{
    writeFile(QStringLiteral("image.bin"), countingBytes(20));
    load(QStringLiteral("image.bin"));
    save(QStringLiteral("copy"), QStringLiteral("Text(*.txt)"));
    QCOMPARE(readFile(QStringLiteral("copy.bin")), countingBytes(20));
}

void TestLoadSave::cancelAndSaveWithoutImageChangeNothing()
{
    bool dialogShown = false;
    QTimer::singleShot(0, form().SaveDialog1, [&dialogShown, this] {
        dialogShown = form().SaveDialog1->isVisible();
    });
    form().Save1Click(form().Save1);
    QTest::qWait(10);
    QVERIFY(!dialogShown);

    load(QString());
    QVERIFY(!form().ImageLoaded);
    QVERIFY(!QFile::exists(QStringLiteral("Tempor.tmp")));

    writeFile(QStringLiteral("image.bin"), countingBytes(20));
    load(QStringLiteral("image.bin"));
    save(QString());
    QCOMPARE(QDir().entryList(QDir::Files), (QStringList{"image.bin", "Tempor.tmp"}));
}

void TestLoadSave::workFileFollowsTheChosenFolder()
{
    QDir().mkdir(QStringLiteral("x"));
    QDir().mkdir(QStringLiteral("y"));
    writeFile(QStringLiteral("x/image.bin"), countingBytes(30));

    load(folder_->path(QStringLiteral("x/image.bin")));
    QCOMPARE(QDir::currentPath(), folder_->path(QStringLiteral("x")));
    QCOMPARE(readFile(folder_->path(QStringLiteral("x/Tempor.tmp"))), countingBytes(30));

    save(folder_->path(QStringLiteral("y/copy.bin")));
    QCOMPARE(QDir::currentPath(), folder_->path(QStringLiteral("y")));
    // The next device read creates the working file in the save's folder.
    form().CreateWorkFile();
    QVERIFY(QFile::exists(folder_->path(QStringLiteral("y/Tempor.tmp"))));
    QCOMPARE(readFile(folder_->path(QStringLiteral("x/Tempor.tmp"))), countingBytes(30));
}

void TestLoadSave::loadingTheWorkFileItself_data()
{
    QTest::addColumn<bool>("loadedBefore");
    QTest::newRow("the open working file") << true;
    QTest::newRow("one left from an earlier run") << false;
}

void TestLoadSave::loadingTheWorkFileItself()
{
    QFETCH(bool, loadedBefore);
    if (loadedBefore) {
        writeFile(QStringLiteral("image.bin"), countingBytes(300));
        load(QStringLiteral("image.bin"));
    } else {
        writeFile(QStringLiteral("Tempor.tmp"), countingBytes(300));
    }
    load(QStringLiteral("Tempor.tmp"));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), countingBytes(300));
    QVERIFY(form().WorkFile.isOpen());
    QCOMPARE(form().HexGrid1->Cells(1, 0), QStringLiteral("07"));
}

void TestLoadSave::savingOntoTheWorkFileItself()
{
    QDir().mkdir(QStringLiteral("y"));
    writeFile(QStringLiteral("image.bin"), countingBytes(300));
    load(QStringLiteral("image.bin"));
    const QString workFile = folder_->path(QStringLiteral("Tempor.tmp"));

    // Confirm the replacement, from the working file's folder and then from another one.
    for (const QString &otherFolderFirst : {QString(), folder_->path(QStringLiteral("y/copy.bin"))}) {
        if (!otherFolderFirst.isEmpty())
            save(otherFolderFirst);
        int questions = 0;
        QTimer replace;
        replace.callOnTimeout([&questions] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (box && box->isVisible()) {
                ++questions;
                box->button(QMessageBox::Yes)->click();
            }
        });
        replace.start(5);
        save(workFile);
        QCOMPARE(questions, 1);
        QCOMPARE(readFile(workFile), countingBytes(300));
        QCOMPARE(form().WorkFile.position(), uint64_t(300));
    }
}

void TestLoadSave::failedCopyLeavesTheFileClosed_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::newRow("missing file") << "missing.bin";
    QTest::newRow("folder that cannot be written") << "/sys/kernel/cpu_byteorder";
}

void TestLoadSave::failedCopyLeavesTheFileClosed()
{
    QFETCH(QString, chosen);
    if (chosen.startsWith(QLatin1Char('/')) && !QFile::exists(chosen))
        QSKIP("no sysfs here");
    TMainForm &f = form();
    writeFile(QStringLiteral("image.bin"), countingBytes(300));
    load(QStringLiteral("image.bin"));
    const QString home = QDir::currentPath();

    QCOMPARE(failureOf([&] { load(chosen); }), QStringLiteral("File not found"));
    QVERIFY(f.ImageLoaded);
    QVERIFY(!f.WorkFile.isOpen());
    QVERIFY(f.ALed2->Value());
    QVERIFY(!QFile::exists(QStringLiteral("Tempor.tmp")));
    QDir::setCurrent(home);
    const QByteArray leftInHome = readFile(QStringLiteral("Tempor.tmp"));

    QCOMPARE(failureOf([&] { f.ConfirmBtnClick(f.ConfirmBtn); }), QStringLiteral("File not open"));
    QCOMPARE(failureOf([&] { f.UpDown1Click(f.UpDown1, UpDownControl::btNext); }), QStringLiteral("File not open"));
    QCOMPARE(failureOf([&] { save(QStringLiteral("copy.bin")); }), QStringLiteral("File not open"));
    // A second load stops at its first step: nothing is copied.
    QCOMPARE(failureOf([&] { load(QStringLiteral("image.bin")); }), QStringLiteral("File not open"));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), leftInHome);

    f.CreateWorkFile();
    QVERIFY(f.WorkFile.isOpen());
    QVERIFY(QFile::exists(QStringLiteral("Tempor.tmp")));
    load(QStringLiteral("image.bin"));
    QCOMPARE(readFile(QStringLiteral("Tempor.tmp")), countingBytes(300));
}

void TestLoadSave::loadFailureIsShown()
{
    // From the menu, as the user does it: the error ends the command in the error box.
    const QList<CaughtBox> boxes = catchMessageBoxes([this] {
        QTimer::singleShot(0, form().File21, [this] {
            answerFileDialog(form().OpenDialog1, QStringLiteral("missing.bin"));
            form().File21->trigger();
        });
        QTRY_VERIFY(form().ImageLoaded);
    });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(boxes[0].text, QStringLiteral("File not found."));
}

void TestLoadSave::saveIntoProtectedFolder()
{
    if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
        QSKIP("no sysfs here");
    writeFile(QStringLiteral("image.bin"), countingBytes(20));
    load(QStringLiteral("image.bin"));
    QCOMPARE(failureOf([this] { save(QStringLiteral("/sys/kernel/image.bin")); }),
             QStringLiteral("File access denied"));
    QCOMPARE(readFile(folder_->path(QStringLiteral("Tempor.tmp"))), countingBytes(20));
}

int main(int argc, char *argv[])
{
    KavletApplication application(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Kavlet"));
    TestLoadSave test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_LoadSave.moc"
