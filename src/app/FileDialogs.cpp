#include "FileDialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace {

QFileDialog *createDialog(QWidget *parent, const char *name, const QStringList &filters)
{
    auto *dialog = new QFileDialog(parent);
    dialog->setObjectName(QString::fromLatin1(name));
    // The widget dialog shows the filter texts as written on every desktop.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setNameFilters(filters);
    dialog->selectNameFilter(filters.first());
    return dialog;
}

} // namespace

QFileDialog *FileDialogs::createOpenDialog(QWidget *parent)
{
    QFileDialog *dialog = createDialog(parent, "OpenDialog1",
                                       {QStringLiteral("bin(*.bin)"), QStringLiteral("text(*.txt)"),
                                        QStringLiteral("all(*.*)")});
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // A typed name need not exist; a missing file shows up as the load's own failure.
    dialog->setFileMode(QFileDialog::AnyFile);
    return dialog;
}

QFileDialog *FileDialogs::createSaveDialog(QWidget *parent)
{
    QFileDialog *dialog = createDialog(parent, "SaveDialog1",
                                       {QStringLiteral("bin(*.bin)"), QStringLiteral("Text(*.txt)"),
                                        QStringLiteral("all(*.*)")});
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("bin"));
    return dialog;
}

QString FileDialogs::initialFolder()
{
    const QString fenwid = QDir::home().filePath(QStringLiteral("Fenwid"));
    return QFileInfo(fenwid).isDir() ? fenwid : QDir::currentPath();
}

QString FileDialogs::choose(QFileDialog *dialog)
{
    dialog->setDirectory(initialFolder());
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty())
        return QString();
    const QString file = QFileInfo(dialog->selectedFiles().first()).absoluteFilePath();
    QDir::setCurrent(QFileInfo(file).absolutePath());
    return file;
}
