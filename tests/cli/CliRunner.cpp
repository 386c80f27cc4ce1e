#include "CliRunner.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <signal.h>
#include <stdexcept>
#include <string_view>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

CliRunner::CliRunner()
{
    std::string pattern = (fs::temp_directory_path() / "kavlet-cli-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    home_ = pattern;
    fs::create_directories(home_ + "/config");
    fs::create_directories(home_ + "/data");
    fs::create_directories(home_ + "/io");
    outPath_ = home_ + "/io/stdout";
    errPath_ = home_ + "/io/stderr";
    const std::string settings = "[Adapter]\nKind=simulator\n";
    writeBytes(settingsFile(), {settings.begin(), settings.end()});
}

CliRunner::~CliRunner()
{
    std::error_code ignored;
    fs::remove_all(home_, ignored);
}

CliResult CliRunner::run(const std::vector<std::string> &arguments) const
{
    return finish(start(arguments));
}

CliResult CliRunner::runWithOutput(const std::vector<std::string> &arguments, int outFd) const
{
    const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (in < 0)
        throw std::runtime_error("cannot open /dev/null");
    const pid_t child = spawn(arguments, in, outFd);
    ::close(in);
    CliResult result = finish(child);
    result.out.clear();
    return result;
}

pid_t CliRunner::start(const std::vector<std::string> &arguments, int inFd) const
{
    const int in = inFd >= 0 ? ::fcntl(inFd, F_DUPFD_CLOEXEC, 0) : ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (in < 0 || out < 0)
        throw std::runtime_error("cannot open the program's input or output");
    const pid_t child = spawn(arguments, in, out);
    ::close(in);
    ::close(out);
    return child;
}

CliResult CliRunner::runPiped(const std::vector<std::string> &arguments, const std::vector<uint8_t> &input) const
{
    // A program that stops reading early must not end the test with SIGPIPE.
    ::signal(SIGPIPE, SIG_IGN);
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    const pid_t child = spawn(arguments, in[0], out[1]);
    ::close(in[0]);
    ::close(out[1]);
    std::thread writer([&] {
        for (size_t done = 0; done < input.size();) {
            const ssize_t put = ::write(in[1], input.data() + done, input.size() - done);
            if (put <= 0)
                break;
            done += static_cast<size_t>(put);
        }
        ::close(in[1]);
    });
    std::string collected;
    char buffer[4096];
    for (ssize_t got; (got = ::read(out[0], buffer, sizeof buffer)) > 0;)
        collected.append(buffer, static_cast<size_t>(got));
    writer.join();
    ::close(out[0]);
    CliResult result = finish(child);
    result.out = collected;
    return result;
}

pid_t CliRunner::spawn(const std::vector<std::string> &arguments, int inFd, int outFd) const
{
    std::vector<std::string> environment = {
        "HOME=" + home_, "XDG_CONFIG_HOME=" + home_ + "/config",
        "XDG_DATA_HOME=" + home_ + "/data", "PATH=/usr/bin:/bin", "LC_ALL=C",
        "KAVLET_DATA_DIR=" KAVLET_DATA_DIR};
    // A test that stands a USB model behind usbfs keeps the program in its testbed.
    for (char **entry = environ; *entry; ++entry) {
        const std::string_view variable(*entry);
        if (variable.rfind("UMOCKDEV", 0) == 0 || variable.rfind("LD_PRELOAD=", 0) == 0)
            environment.emplace_back(variable);
    }
    std::vector<char *> argv;
    std::string program = KAVLET_CLI;
    argv.push_back(program.data());
    std::vector<std::string> copies = arguments;
    for (std::string &argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char *> envp;
    for (std::string &entry : environment)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (err < 0 || ::chdir(home_.c_str()) != 0)
            ::_exit(127);
        ::dup2(inFd, 0);
        if (outFd >= 0)
            ::dup2(outFd, 1);
        else
            ::close(1);
        ::dup2(err, 2);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

CliResult CliRunner::finish(pid_t child) const
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    }
    CliResult result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    result.out = readText(outPath_);
    result.err = readText(errPath_);
    return result;
}

CliResult CliRunner::finishWithin(pid_t child, std::chrono::milliseconds limit) const
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        siginfo_t info {};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child)
            return finish(child);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(child, SIGKILL);
    return finish(child);
}

std::vector<std::string> CliRunner::filesIn(const std::string &folder) const
{
    std::vector<std::string> names;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

std::vector<uint8_t> CliRunner::readBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void CliRunner::writeBytes(const std::string &path, const std::vector<uint8_t> &bytes)
{
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string CliRunner::readText(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
