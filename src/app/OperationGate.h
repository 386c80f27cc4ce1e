#pragma once

#include <functional>

// Device operations nest on purpose (a write ends with a full read) but must never start inside
// one another through the message pump. The gate counts the running ones and tells its owner
// when the first starts and when the outermost has finished, even when it ends by an error.
// A stop asked for while one runs ends it at its next check, between two bus transactions.
class OperationGate {
public:
    explicit OperationGate(std::function<void(bool running)> runningChanged);

    bool running() const { return depth_ > 0; }

    // Forgotten when the outermost operation ends; nothing to stop while none runs.
    void requestStop();
    bool stopRequested() const { return stopRequested_; }
    // Throws Interruption::Interrupted once a stop was asked for.
    void checkStop() const;

    class Scope {
    public:
        explicit Scope(OperationGate &gate);
        ~Scope();
        Scope(const Scope &) = delete;
        Scope &operator=(const Scope &) = delete;

    private:
        OperationGate &gate_;
    };

private:
    std::function<void(bool running)> runningChanged_;
    int depth_ = 0;
    bool stopRequested_ = false;
};
