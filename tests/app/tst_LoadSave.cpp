#include "FormInFolder.h"
#include "MessageBoxCatcher.h"

#include "FileDialogs.h"
#include "IoError.h"
#include "KavletApplication.h"
#include "TALed.h"
#include "THexGrid.h"
#include "WorkFileLocation.h"

#include <QAbstractButton>
#include <QAction>
#include <QPushButton>
#include <QGroupBox>
#include <QtTest>

#include <optional>
#include <sys/stat.h>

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
    void failedLoadKeepsTheImage_data();
    void failedLoadKeepsTheImage();
    void loadFromAFolderThatTakesNoFiles();
    void loadFailureIsShown();
    void failedSaveKeepsTheTarget();
    void saveIntoProtectedFolder();

private:
    void load(const QString &name);
    void save(const QString &name, const QString &filter = {});
    // Save onto an existing file, saying yes when the dialog asks before replacing it.
    void saveOver(const QString &name);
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

void TestLoadSave::saveOver(const QString &name)
{
    QTimer replace;
    replace.callOnTimeout([] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box && box->isVisible())
            box->button(QMessageBox::Yes)->click();
    });
    replace.start(5);
    save(name);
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

void TestLoadSave::failedLoadKeepsTheImage_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("failure");
    QTest::newRow("mistyped name") << "missing.bin" << "missing.bin': File not found";
    QTest::newRow("named pipe") << "pipe.bin" << "pipe.bin': it is not a regular file (a pipe or a device)";
    QTest::newRow("character device") << "/dev/zero" << "/dev/zero': it is not a regular file (a pipe or a device)";
}

void TestLoadSave::failedLoadKeepsTheImage()
{
    QFETCH(QString, chosen);
    QFETCH(QString, failure);
    TMainForm &f = form();
    QVERIFY(::mkfifo("pipe.bin", 0600) == 0);
    writeFile(QStringLiteral("image.bin"), countingBytes(300));
    load(QStringLiteral("image.bin"));
    const QString workFile = folder_->path(QStringLiteral("Tempor.tmp"));

    const QString error = failureOf([&] { load(chosen); });
    QVERIFY2(error.startsWith(QStringLiteral("cannot read '")) && error.endsWith(failure), qPrintable(error));
    QVERIFY(f.ImageLoaded);
    QVERIFY(f.WorkFile.isOpen());
    QCOMPARE(readFile(workFile), countingBytes(300));
    QCOMPARE(f.HexGrid1->Cells(1, 0), QStringLiteral("07"));

    // The image there was still works: another page, an edit confirmed, a save, a good load.
    f.UpDown1->setPosition(1);
    f.UpDown1Click(f.UpDown1, UpDownControl::btNext);
    QCOMPARE(f.HexGrid1->Cells(0, 0), QStringLiteral("01"));
    f.HexGrid1->setCells(0, 0, QStringLiteral("AB"));
    f.ConfirmBtnClick(f.ConfirmBtn);
    QCOMPARE(readFile(workFile).at(256), char(0xAB));
    save(folder_->path(QStringLiteral("copy.bin")));
    QCOMPARE(readFile(folder_->path(QStringLiteral("copy.bin"))), readFile(workFile));
    writeFile(folder_->path(QStringLiteral("other.bin")), countingBytes(20));
    load(folder_->path(QStringLiteral("other.bin")));
    QCOMPARE(readFile(workFile), countingBytes(20));
}

void TestLoadSave::loadFromAFolderThatTakesNoFiles()
{
    // A stale working file lies in a folder we may not write (for root, who may, it is replaced).
    QDir().mkdir(QStringLiteral("disc"));
    writeFile(QStringLiteral("disc/image.bin"), countingBytes(40));
    writeFile(QStringLiteral("disc/Tempor.tmp"), QByteArray(500, 'S'));
    QFile::setPermissions(QStringLiteral("disc"), QFile::ReadOwner | QFile::ExeOwner);
    load(folder_->path(QStringLiteral("disc/image.bin")));
    QFile::setPermissions(folder_->path(QStringLiteral("disc")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(readFile(QString::fromStdString(form().WorkFile.name())), countingBytes(40));
    QCOMPARE(form().HexGrid1->Cells(1, 0), QStringLiteral("07"));
    QVERIFY(form().ALed1->Value());

    // sysfs takes no new file even from root.
    const QString sysfsFile = QStringLiteral("/sys/kernel/cpu_byteorder");
    if (!QFile::exists(sysfsFile))
        QSKIP("no sysfs here");
    load(sysfsFile);
    const QString cached = QString::fromStdString(WorkFileLocation::cacheFolder()) + QStringLiteral("/Tempor.tmp");
    QCOMPARE(QString::fromStdString(form().WorkFile.name()), cached);
    QCOMPARE(readFile(cached), readFile(sysfsFile));
    QVERIFY(!QFile::exists(QStringLiteral("/sys/kernel/Tempor.tmp")));
    // The next device read writes its image there too, not into the folder the load came from.
    form().CreateWorkFile();
    QCOMPARE(QString::fromStdString(form().WorkFile.name()), cached);
}

void TestLoadSave::loadFailureIsShown()
{
    // From the menu, as the user does it: the error ends the command in the error box.
    const QList<CaughtBox> boxes = catchMessageBoxes([this] {
        QTimer::singleShot(0, form().File21, [this] {
            answerFileDialog(form().OpenDialog1, QStringLiteral("missing.bin"));
            form().File21->trigger();
        });
        QTest::qWait(200);
    });
    QCOMPARE(boxes.size(), 1);
    QCOMPARE(boxes[0].title, QStringLiteral("Kavlet"));
    QCOMPARE(boxes[0].text, QStringLiteral("cannot read '%1': File not found.").arg(folder_->path(QStringLiteral("missing.bin"))));
    QVERIFY(!form().ImageLoaded);
}

void TestLoadSave::failedSaveKeepsTheTarget()
{
    TMainForm &f = form();
    writeFile(QStringLiteral("target.bin"), QByteArray("keep me"));
    writeFile(QStringLiteral("image.bin"), countingBytes(30));
    load(QStringLiteral("image.bin"));

    // After a failed load, Save As saves the image that is still there.
    failureOf([this] { load(QStringLiteral("missing.bin")); });
    saveOver(QStringLiteral("target.bin"));
    QCOMPARE(readFile(QStringLiteral("target.bin")), countingBytes(30));

    // An image that cannot be read leaves the target as it was, and nothing beside it.
    writeFile(QStringLiteral("target.bin"), QByteArray("keep me"));
    f.WorkFile.close();
    QCOMPARE(failureOf([this] { saveOver(QStringLiteral("target.bin")); }), QStringLiteral("File not open"));
    QCOMPARE(readFile(QStringLiteral("target.bin")), QByteArray("keep me"));
    QCOMPARE(QDir().entryList(QDir::Files | QDir::Hidden),
             (QStringList{"image.bin", "target.bin", "Tempor.tmp"}));

    // A pipe is never replaced by a file.
    f.ShowImage();
    QVERIFY(::mkfifo("pipe.bin", 0600) == 0);
    QVERIFY(failureOf([this] { saveOver(QStringLiteral("pipe.bin")); })
                .endsWith(QStringLiteral("it is not a regular file (a pipe or a device)")));
    struct stat info {};
    QVERIFY(::stat("pipe.bin", &info) == 0 && S_ISFIFO(info.st_mode));
}

void TestLoadSave::saveIntoProtectedFolder()
{
    if (!QFileInfo(QStringLiteral("/sys/kernel")).isDir())
        QSKIP("no sysfs here");
    writeFile(QStringLiteral("image.bin"), countingBytes(20));
    load(QStringLiteral("image.bin"));
    QVERIFY(failureOf([this] { save(QStringLiteral("/sys/kernel/image.bin")); })
                .startsWith(QStringLiteral("cannot write '/sys/kernel/image.bin': ")));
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
