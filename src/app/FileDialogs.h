#pragma once

#include <QString>

class QFileDialog;
class QWidget;

// The load and save dialogs for image files, and how a choice is taken.
class FileDialogs {
public:
    static QFileDialog *createOpenDialog(QWidget *parent);
    static QFileDialog *createSaveDialog(QWidget *parent);

    // ~/Fenwid when it exists, otherwise the current directory.
    static QString initialFolder();

    // Shows the dialog at the initial folder. The chosen file's full name, or an empty text
    // when the user cancels. The chosen file's folder becomes the current directory, so the
    // working file follows it.
    static QString choose(QFileDialog *dialog);
};
