#pragma once

#include <QString>

#include <string>

class QWidget;

// Asks before the first change on a Linux I2C bus: besides the chip in the programmer's
// socket, such a bus may carry the EEPROMs of the machine's own memory modules.
class SharedBusQuestion {
public:
    // The question for the bus that the adapter's status text names; a simulated bus is
    // asked about as the model it is.
    static QString text(const std::string &statusText, bool simulated);
    // True when the user answers Yes; No is the default.
    static bool ask(QWidget *parent, const std::string &statusText, bool simulated);
};
