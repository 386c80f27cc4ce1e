#include "TypedPlace.h"

#include "HexText.h"

#include <QLineEdit>
#include <QToolTip>

#include <utility>

TypedPlace::TypedPlace(QLineEdit *field, Kind kind, std::function<int()> lastPage, Go go)
    : QObject(field), field_(field), kind_(kind), lastPage_(std::move(lastPage)), go_(std::move(go)),
      shown_(field->text())
{
    // A text set by the program leaves the field unmodified; one typed does not.
    connect(field_, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!field_->isModified())
            shown_ = text;
    });
    connect(field_, &QLineEdit::editingFinished, this, &TypedPlace::taken);
}

TypedPlace::Reading TypedPlace::read(Kind kind, const QString &text, int lastPage)
{
    const QString typed = text.trimmed();
    const int64_t last = kind == Kind::Page ? lastPage : int64_t{lastPage} * 256 + 255;
    const QString lastText = kind == Kind::Page ? QString::number(last)
                                                : hexText(static_cast<unsigned>(last), addressDigits(static_cast<uint64_t>(last)));
    const QString range = QStringLiteral("0 to %1").arg(lastText);
    const QString what = kind == Kind::Page ? QStringLiteral("a page number") : QStringLiteral("a hexadecimal address");
    bool ok = false;
    const qulonglong value = typed.toULongLong(&ok, kind == Kind::Page ? 10 : 16);
    // toULongLong takes a "0x" before hexadecimal digits; the field shows none.
    if (!ok || typed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        return {std::nullopt, QStringLiteral("'%1' is not %2: type one from %3.").arg(typed, what, range)};
    if (value > static_cast<qulonglong>(last)) {
        const QString named = kind == Kind::Page ? QStringLiteral("Page %1").arg(value)
                                                 : QStringLiteral("Address %1").arg(typed.toUpper());
        return {std::nullopt, QStringLiteral("%1 is past the last one the view shows: type one from %2.").arg(named, range)};
    }
    return {static_cast<int64_t>(value), QString()};
}

void TypedPlace::taken()
{
    if (!field_->isModified())
        return;
    const Reading reading = read(kind_, field_->text(), lastPage_());
    // The field lost the focus to an operation that locked it: nothing moves under it.
    if (!field_->isEnabled() || !reading.place) {
        if (field_->isEnabled())
            QToolTip::showText(field_->mapToGlobal(QPoint(0, field_->height())), reading.refusal, field_);
        field_->setText(shown_);
        return;
    }
    field_->setModified(false);
    go_(*reading.place);
}
