#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QLineEdit;

// A place the user types into a field of the Edit group: a page number (decimal) into the page
// field, or an address (hexadecimal) into the offset field. The text counts on Enter or when
// the field loses the focus, and only once the user has changed it. A text that names no place
// in the page selector's range is refused with a tip that says why, and the field gets back
// what it showed before.
class TypedPlace : public QObject {
    Q_OBJECT
public:
    enum class Kind { Page, Address };
    struct Reading {
        std::optional<int64_t> place;
        QString refusal;
    };
    using Go = std::function<void(int64_t place)>;

    // lastPage: the page selector's last page, asked each time.
    TypedPlace(QLineEdit *field, Kind kind, std::function<int()> lastPage, Go go);

    // A page from 0 to lastPage, or an address from 0 to the last one of lastPage.
    static Reading read(Kind kind, const QString &text, int lastPage);

private:
    void taken();

    QLineEdit *field_;
    Kind kind_;
    std::function<int()> lastPage_;
    Go go_;
    // What the program last put in the field.
    QString shown_;
};
