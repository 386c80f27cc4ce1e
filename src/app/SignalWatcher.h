#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM, SIGHUP and SIGINT to the window: the handler only marks the signal (Interruption's
// pipe), and arrived runs from the event loop, where a stop between two bus transactions and a
// report can be made safely.
class SignalWatcher : public QObject {
    Q_OBJECT
public:
    // Throws IoError when the signals cannot be watched; they then end the program as before.
    explicit SignalWatcher(std::function<void()> arrived, QObject *parent = nullptr);

private:
    std::function<void()> arrived_;
    QSocketNotifier *notifier_;
};
