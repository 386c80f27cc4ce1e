#pragma once

#include "TMainForm.h"

#include <QAbstractItemView>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// A fresh main window whose current directory, home and XDG folders are a temporary folder
// of its own, so the working file and the configuration never touch real files.
class FormInFolder {
public:
    FormInFolder()
    {
        qputenv("HOME", folder_.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", folder_.filePath(QStringLiteral("config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", folder_.filePath(QStringLiteral("data")).toLocal8Bit());
        QDir::setCurrent(folder_.path());
        form_ = std::make_unique<TMainForm>();
        MainForm = form_.get();
    }
    ~FormInFolder()
    {
        MainForm = nullptr;
        form_.reset();
        QDir::setCurrent(previous_);
    }

    TMainForm &form() { return *form_; }
    QString path(const QString &name) const { return folder_.filePath(name); }

private:
    QString previous_ = QDir::currentPath();
    QTemporaryDir folder_;
    std::unique_ptr<TMainForm> form_;
};

inline void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile file(name);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(name));
}

inline QByteArray readFile(const QString &name)
{
    QFile file(name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline QByteArray countingBytes(int size)
{
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

// Answers the file dialog when it opens: the name is put into its name field (with the
// filter chosen when given) and Return pressed, or the dialog is cancelled for an empty name.
inline void answerFileDialog(QFileDialog *dialog, const QString &name, const QString &filter = {})
{
    QTimer::singleShot(0, dialog, [dialog, name, filter] {
        if (name.isEmpty()) {
            dialog->reject();
            return;
        }
        if (!filter.isEmpty())
            dialog->selectNameFilter(filter);
        // A row still chosen in the list from an earlier use would win over the typed name
        // (typing drops it only while the name field has the focus).
        dialog->findChild<QAbstractItemView *>(QStringLiteral("listView"))->clearSelection();
        auto *nameField = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        nameField->setText(name);
        QTest::keyClick(nameField, Qt::Key_Return);
    });
}
