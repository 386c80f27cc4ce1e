#include "MainFormObserver.h"

#include "HexText.h"
#include "TMeterBase.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

std::chrono::milliseconds frameInterval = MainFormObserver::kFrame;

} // namespace

MainFormObserver::MainFormObserver(TMeterBase *meter, QLineEdit *addressField, QLineEdit *dataField,
                                   int addressDigits)
    : meter_(meter), addressField_(addressField), dataField_(dataField), addressDigits_(addressDigits)
{
}

MainFormObserver::~MainFormObserver()
{
    showNoted();
}

void MainFormObserver::setFrameInterval(std::chrono::milliseconds interval)
{
    frameInterval = interval;
}

void MainFormObserver::pumpEvents()
{
    // Events wait at most a frame, as the displays do: handling them costs more than a fast
    // adapter's transaction. The first pump runs at once.
    if (sinceShown_.isValid() && sinceShown_.elapsed() < frameInterval.count())
        return;
    showNoted();
    sinceShown_.start();
    QCoreApplication::processEvents();
}

void MainFormObserver::showProgress(int percent, uint32_t address)
{
    percent_ = percent;
    address_ = address;
    progressNoted_ = true;
    if (frameInterval.count() == 0)
        showNoted();
}

void MainFormObserver::showData(uint8_t value)
{
    data_ = value;
    dataNoted_ = true;
    if (frameInterval.count() == 0)
        showNoted();
}

void MainFormObserver::showNoted()
{
    if (progressNoted_) {
        meter_->setPercent(percent_);
        addressField_->setText(hexText(address_, addressDigits_));
    }
    if (dataNoted_)
        dataField_->setText(hexText(data_, 2));
    progressNoted_ = false;
    dataNoted_ = false;
}
