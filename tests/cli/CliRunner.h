#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <sys/types.h>
#include <vector>

struct CliResult {
    int status = -1; // exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs the built kavlet-cli as a user would, in a fresh folder that is its home, its
// configuration and data folders and its current directory, removed at the end. Its settings
// choose the simulator, as a user who wants it must say.
class CliRunner {
public:
    CliRunner();
    ~CliRunner();
    CliRunner(const CliRunner &) = delete;
    CliRunner &operator=(const CliRunner &) = delete;

    CliResult run(const std::vector<std::string> &arguments) const;
    // The same with the standard input and output through pipes, as in a shell pipeline:
    // input is what comes in, the result's out what went out.
    CliResult runPiped(const std::vector<std::string> &arguments, const std::vector<uint8_t> &input) const;
    // The same with outFd as its standard output (-1: closed); the result's out stays empty.
    CliResult runWithOutput(const std::vector<std::string> &arguments, int outFd) const;
    // The same in two halves, for a test that signals the running program; inFd -1 is /dev/null.
    pid_t start(const std::vector<std::string> &arguments, int inFd = -1) const;
    CliResult finish(pid_t child) const;
    // finish() for a program that should end soon: one still running after limit is killed
    // (status 128 + SIGKILL), so a test of a wait that does not end fails instead of hanging.
    CliResult finishWithin(pid_t child, std::chrono::milliseconds limit) const;

    const std::string &home() const { return home_; }
    std::string settingsFile() const { return home_ + "/config/Kavlet.INI"; }
    std::string path(const std::string &name) const { return home_ + "/" + name; }
    // Where the simulated socket keeps a chip of that type.
    std::string chipFile(const std::string &type) const { return home_ + "/data/kavlet/" + type + ".bin"; }
    std::vector<std::string> filesIn(const std::string &folder) const;

    static std::vector<uint8_t> readBytes(const std::string &path);
    static void writeBytes(const std::string &path, const std::vector<uint8_t> &bytes);
    static std::string readText(const std::string &path);

private:
    // Starts the program with inFd and outFd as its standard input and output (outFd -1: closed).
    pid_t spawn(const std::vector<std::string> &arguments, int inFd, int outFd) const;

    std::string home_;
    std::string outPath_;
    std::string errPath_;
};
