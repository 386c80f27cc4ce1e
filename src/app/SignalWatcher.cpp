#include "SignalWatcher.h"

#include "Interruption.h"

#include <QSocketNotifier>

#include <utility>

SignalWatcher::SignalWatcher(std::function<void()> arrived, QObject *parent)
    : QObject(parent), arrived_(std::move(arrived))
{
    // The pipe first: a signal must not be caught before anything can hear of it.
    notifier_ = new QSocketNotifier(Interruption::wakeDescriptor(), QSocketNotifier::Read, this);
    Interruption::install();
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        Interruption::drain();
        arrived_();
    });
}
