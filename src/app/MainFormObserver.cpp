#include "MainFormObserver.h"

#include "HexText.h"
#include "TMeterBase.h"

#include <QCoreApplication>
#include <QLineEdit>

MainFormObserver::MainFormObserver(TMeterBase *meter, QLineEdit *addressField, QLineEdit *dataField,
                                   int addressDigits)
    : meter_(meter), addressField_(addressField), dataField_(dataField), addressDigits_(addressDigits)
{
    // The first byte is painted at once.
    setFieldsPainted(false);
}

MainFormObserver::~MainFormObserver()
{
    setFieldsPainted(true);
}

void MainFormObserver::pumpEvents()
{
    if (!sinceFrame_.isValid() || sinceFrame_.hasExpired(kFrameMs)) {
        sinceFrame_.start();
        setFieldsPainted(true);
        QCoreApplication::processEvents();
        setFieldsPainted(false);
        return;
    }
    QCoreApplication::processEvents();
}

void MainFormObserver::showProgress(int percent, uint32_t address)
{
    meter_->setPercent(percent);
    addressField_->setText(hexText(address, addressDigits_));
}

void MainFormObserver::showData(uint8_t value)
{
    dataField_->setText(hexText(value, 2));
}

void MainFormObserver::setFieldsPainted(bool painted)
{
    // Enabling updates again repaints what changed meanwhile.
    addressField_->setUpdatesEnabled(painted);
    dataField_->setUpdatesEnabled(painted);
}
