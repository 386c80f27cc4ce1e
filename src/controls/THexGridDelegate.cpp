#include "THexGridDelegate.h"

#include "Thexedit.h"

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
