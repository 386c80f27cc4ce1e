#pragma once

#include "OperationObserver.h"

#include <QElapsedTimer>

#include <chrono>

class QLineEdit;
class TMeterBase;

// Shows a running device operation in the main window: the percentage on the meter, the
// address and data bytes in their fields, and lets Qt handle pending events between two runs
// of bytes so the window stays responsive.
//
// All of it at the screen's pace, not the byte's: each byte is noted, and once a frame has
// passed since the last time, the last byte noted goes on the displays just before the events
// that paint them are handled. On a fast adapter, doing it for every byte would cost many times
// the bus transactions, for changes no screen can show. The last byte goes on the displays
// when the observer goes, so an operation ends with its last byte shown.
class MainFormObserver : public OperationObserver {
public:
    // Addresses show with addressDigits digits, enough for the chip's last one.
    MainFormObserver(TMeterBase *meter, QLineEdit *addressField, QLineEdit *dataField, int addressDigits);
    ~MainFormObserver() override;
    MainFormObserver(const MainFormObserver &) = delete;
    MainFormObserver &operator=(const MainFormObserver &) = delete;

    void pumpEvents() override;
    void showProgress(int percent, uint32_t address) override;
    void showData(uint8_t value) override;

    // The least time between two pumps; zero shows every byte and handles events before each
    // run, for tests that follow each one.
    static void setFrameInterval(std::chrono::milliseconds interval);
    static constexpr std::chrono::milliseconds kFrame{16};

private:
    void showNoted();

    TMeterBase *meter_;
    QLineEdit *addressField_;
    QLineEdit *dataField_;
    int addressDigits_;
    QElapsedTimer sinceShown_;
    int percent_ = 0;
    uint32_t address_ = 0;
    uint8_t data_ = 0;
    bool progressNoted_ = false;
    bool dataNoted_ = false;
};
