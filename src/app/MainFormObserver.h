#pragma once

#include "OperationObserver.h"

#include <QElapsedTimer>

class QLineEdit;
class TMeterBase;

// Shows a running device operation in the main window: the percentage on the meter, the
// address and data bytes in their fields, and lets Qt handle pending events before each byte
// so the window stays responsive.
//
// The fields take every byte's text, but repaint at most once a screen frame: painting them for
// every byte would cost a fair part of a bus transaction, for changes no screen can show.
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

    static constexpr int kFrameMs = 16;

private:
    void setFieldsPainted(bool painted);

    TMeterBase *meter_;
    QLineEdit *addressField_;
    QLineEdit *dataField_;
    int addressDigits_;
    QElapsedTimer sinceFrame_;
};
