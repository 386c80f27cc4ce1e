#include "THexGridDelegate.h"

#include "Thexedit.h"

#include <QKeyEvent>
#include <QStyle>

THexGridDelegate::THexGridDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

QWidget *THexGridDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &,
                                        const QModelIndex &) const
{
    auto *editor = new Thexedit(parent);
    editor->setFrame(editor->style()->styleHint(QStyle::SH_ItemView_DrawDelegateFrame, nullptr,
                                                editor));
    return editor;
}

// Enter belongs to the filter, not to the grid: it neither commits nor closes the cell editor.
// The typed text goes into the cell when the editor loses the focus (another cell, a button).
// Tab moves the focus on to the next control, which closes the editor, instead of editing
// the next cell.
bool THexGridDelegate::eventFilter(QObject *editor, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Tab || key == Qt::Key_Backtab)
            return false;
    }
    return QStyledItemDelegate::eventFilter(editor, event);
}
