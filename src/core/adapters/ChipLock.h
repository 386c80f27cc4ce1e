#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

// Another Kavlet holds the adapter or the simulated chip.
class ChipBusy : public std::runtime_error {
public:
    explicit ChipBusy(const std::string &message) : std::runtime_error(message) {}
};

// An exclusive hold on what one operation uses (the adapter, a simulated chip's file) for as
// long as the object lives: flock() on a lock file beside it, so a process that dies lets go.
class ChipLock {
public:
    struct Target {
        std::string lockFile; // created when missing
        std::string what;     // "the simulated 24C16 ('/home/u/.local/share/kavlet/24C16.bin')"
    };
    static constexpr int kWaitMs = 3000;

    // Takes every target in order, waiting up to kWaitMs for a holder to finish; calls
    // whileWaiting between tries (it may throw to give up). Throws ChipBusy naming what is held,
    // or std::runtime_error when a lock file cannot be opened.
    ChipLock(const std::vector<Target> &targets, const std::function<void()> &whileWaiting);
    ~ChipLock();
    ChipLock(const ChipLock &) = delete;
    ChipLock &operator=(const ChipLock &) = delete;

    // Where a real adapter's lock file goes: a folder every user may lock in.
    static std::string adapterLockFile(const std::string &adapterName);

private:
    void take(const Target &target, const std::function<void()> &whileWaiting);
    void release();

    std::vector<int> descriptors_;
};
