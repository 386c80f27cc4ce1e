#include "CliRunner.h"
#include "CliTestData.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using CliTestData::contains;

std::vector<uint8_t> pattern(size_t size, unsigned seed)
{
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t>(i * 13 + seed);
    return bytes;
}

bool isFifo(const std::string &path)
{
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISFIFO(info.st_mode);
}

} // namespace

// An image that comes through a pipe is read to its end, whatever size the pipe reports.
TEST(StreamTest, InputThroughAPipeIsReadWhole)
{
    CliRunner cli;
    const std::vector<uint8_t> image = pattern(256, 1);
    CliRunner::writeBytes(cli.chipFile("SDA3526"), std::vector<uint8_t>(256, 0xFF));

    const CliResult blank = cli.runPiped({"--device", "SDA3526", "verify", "/dev/stdin"}, image);
    EXPECT_EQ(blank.status, 1) << "a blank chip does not hold the image: " << blank.err;

    for (const char *name : {"-", "/dev/stdin"}) {
        SCOPED_TRACE(name);
        CliRunner::writeBytes(cli.chipFile("SDA3526"), std::vector<uint8_t>(256, 0xFF));
        const CliResult written = cli.runPiped({"--device", "SDA3526", "--quiet", "write", name}, image);
        ASSERT_EQ(written.status, 0) << written.err;
        EXPECT_EQ(CliRunner::readBytes(cli.chipFile("SDA3526")), image);
        EXPECT_EQ(cli.runPiped({"--device", "SDA3526", "verify", name}, image).status, 0);
    }
}

// What is read goes into a pipe, a terminal or a device as it is; none of them is replaced.
TEST(StreamTest, ReadIntoWhatIsNotARegularFileWritesItDirectly)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = pattern(256, 7);
    CliRunner::writeBytes(cli.chipFile("SDA3526"), chip);
    const std::string chipBytes(chip.begin(), chip.end());

    for (const char *name : {"-", "/dev/stdout"}) {
        SCOPED_TRACE(name);
        const CliResult read = cli.runPiped({"--device", "SDA3526", "--quiet", "read", name}, {});
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, chipBytes);
    }

    const std::string fifo = cli.path("out.pipe");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<uint8_t> received;
    std::thread reader([&] { received = CliRunner::readBytes(fifo); });
    const CliResult piped = cli.run({"--device", "SDA3526", "--quiet", "read", "out.pipe"});
    reader.join();
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(received, chip);
    EXPECT_TRUE(isFifo(fifo)) << "the pipe was replaced by a file";

    EXPECT_EQ(cli.run({"--device", "SDA3526", "--quiet", "read", "/dev/null"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));
    for (const std::string &name : cli.filesIn(cli.home()))
        EXPECT_EQ(name[0] == '.', false) << "left behind: " << name;
}

namespace {

// An erase in byte mode stopped by the signal after a while.
void interruptedErase(int signal)
{
    CliRunner cli;
    const std::vector<uint8_t> before = CliTestData::randomImage(2048, 3);
    CliRunner::writeBytes(cli.chipFile("24C16"), before);
    const pid_t child = cli.start({"--adapter", "simulator", "--device", "24C16", "--byte-mode", "--no-backup", "erase"});
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(child, signal);
    const CliResult result = cli.finish(child);
    EXPECT_EQ(result.status, 130) << result.err;
    std::smatch found;
    ASSERT_TRUE(std::regex_search(result.err, found,
                                  std::regex("kavlet-cli: Erasing stopped at ([0-9A-F]{4}): the chip was left partly "
                                             "changed \\(0000 to ([0-9A-F]{4}) may hold FF \\(erased\\), ([0-9A-F]{4}) "
                                             "to 07FF what it held before\\); no backup was made\n")))
        << result.err;
    const unsigned stoppedAt = std::stoul(found[1], nullptr, 16);
    const unsigned changedTo = std::stoul(found[2], nullptr, 16);
    EXPECT_GT(stoppedAt, 0u) << "the address of the last byte sent, not of the first";
    EXPECT_EQ(changedTo, stoppedAt) << "byte writes change one byte each";
    EXPECT_EQ(std::stoul(found[3], nullptr, 16), changedTo + 1);
    const std::vector<uint8_t> now = CliRunner::readBytes(cli.chipFile("24C16"));
    for (unsigned address = 0; address < changedTo; ++address)
        ASSERT_EQ(now[address], 0xFF) << "at " << address;
    for (unsigned address = changedTo + 1; address < 2048; ++address)
        ASSERT_EQ(now[address], before[address]) << "at " << address;
    EXPECT_TRUE(contains(result.err, "kavlet-cli: interrupted")) << result.err;
}

} // namespace

// An erase stopped half way says up to where the chip may have changed and what the rest holds;
// the chip holds exactly that, with stderr not a terminal (as in every script). Ctrl-C, a kill
// and a hang-up (a closed terminal) are the same stop.
TEST(StreamTest, AnInterruptedChangeSaysHowFarItGot)
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(::strsignal(signal));
        interruptedErase(signal);
    }
}

// The process's own streams are written where the shell put them: ">>" keeps what the log held,
// whichever name leads to the stream.
TEST(StreamTest, OwnStreamNamesWriteToTheStreamNotTheFileBehindIt)
{
    CliRunner cli;
    const std::vector<uint8_t> chip = pattern(256, 3);
    CliRunner::writeBytes(cli.chipFile("SDA3526"), chip);
    std::filesystem::create_symlink("/dev/stdout", cli.path("out.link"));
    for (const char *name : {"/dev/stdout", "/dev/fd/1", "/proc/self/fd/1", "out.link"}) {
        SCOPED_TRACE(name);
        const std::string log = cli.path("log.txt");
        CliRunner::writeBytes(log, {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'});
        const int out = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
        ASSERT_GE(out, 0);
        const CliResult read = cli.runWithOutput({"--device", "SDA3526", "--quiet", "read", name}, out);
        ::close(out);
        ASSERT_EQ(read.status, 0) << read.err;
        std::vector<uint8_t> expected = {'e', 'a', 'r', 'l', 'i', 'e', 'r', '\n'};
        expected.insert(expected.end(), chip.begin(), chip.end());
        EXPECT_EQ(CliRunner::readBytes(log), expected);
    }
}

// Data on the standard output is checked to its close like any file: a full device or a closed
// stream is exit 3 with the reason, for every command that prints.
TEST(StreamTest, AStandardOutputThatCannotBeWrittenIsAFailure)
{
    CliRunner cli;
    CliRunner::writeBytes(cli.chipFile("24C02"), pattern(256, 5));
    CliRunner::writeBytes(cli.home() + "/data/kavlet/backups/24C02-20260101-120000-00000000.bin", pattern(256, 5));
    const std::vector<std::vector<std::string>> commands = {
        {"--device", "24C02", "dump"}, {"--device", "24C02", "read", "-"}, {"devices"}, {"backups"},
        {"--device", "24C02", "detect"}, {"adapters"}, {"--help"}, {"--version"},
    };
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    for (const std::vector<std::string> &command : commands) {
        SCOPED_TRACE(command.back());
        const CliResult onFull = cli.runWithOutput(command, full);
        EXPECT_EQ(onFull.status, 3) << onFull.err;
        EXPECT_TRUE(contains(onFull.err, "cannot write the standard output: No space left on device")) << onFull.err;
        const CliResult onClosed = cli.runWithOutput(command, -1);
        EXPECT_EQ(onClosed.status, 3) << onClosed.err;
        EXPECT_TRUE(contains(onClosed.err, "cannot write the standard output: Bad file descriptor")) << onClosed.err;
        // A reader that went away (| head) is an error like the others, not a silent death.
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ::close(ends[0]);
        const CliResult onGone = cli.runWithOutput(command, ends[1]);
        ::close(ends[1]);
        EXPECT_EQ(onGone.status, 3) << onGone.err;
        EXPECT_TRUE(contains(onGone.err, "cannot write the standard output: Broken pipe")) << onGone.err;
    }
    ::close(full);
    // A run that prints nothing to it does not need it.
    EXPECT_EQ(cli.runWithOutput({"--device", "24C02", "read", "chip.bin"}, -1).status, 0);
}

// Ctrl-C and SIGTERM end every wait: for a writer or a reader of a pipe, for a terminal.
TEST(StreamTest, ASignalEndsAWaitForAPipeOrATerminal)
{
    CliRunner cli;
    ASSERT_EQ(::mkfifo(cli.path("in.pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(cli.path("out.pipe").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(cli.path("held.pipe").c_str(), 0600), 0);
    const int keptOpen = ::open(cli.path("held.pipe").c_str(), O_RDWR | O_CLOEXEC); // a writer that sends nothing
    const struct {
        std::vector<std::string> arguments;
        int signal;
        int input;
    } waits[] = {
        {{"--device", "24C02", "write", "in.pipe"}, SIGINT, -1},  // opened: no writer ever comes
        {{"--device", "24C02", "read", "out.pipe"}, SIGTERM, -1}, // opened: no reader ever comes
        {{"--device", "24C02", "write", "-"}, SIGTERM, keptOpen},  // open, and no byte comes
    };
    for (const auto &wait : waits) {
        SCOPED_TRACE(wait.arguments[2] + " " + wait.arguments[3]);
        const pid_t child = cli.start(wait.arguments, wait.input);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::kill(child, wait.signal);
        const CliResult result = cli.finishWithin(child, std::chrono::seconds(5));
        EXPECT_EQ(result.status, 130) << result.err;
        EXPECT_TRUE(contains(result.err, "kavlet-cli: interrupted")) << result.err;
    }
    ::close(keptOpen);

    const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(::grantpt(terminal), 0);
    ASSERT_EQ(::unlockpt(terminal), 0);
    const int typing = ::open(::ptsname(terminal), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(typing, 0);
    for (const std::vector<std::string> &arguments :
         {std::vector<std::string>{"--device", "24C02", "--format", "raw", "write", "-"},
          std::vector<std::string>{"--device", "24C02", "write", "/dev/stdin"}}) {
        const CliResult raw = cli.finishWithin(cli.start(arguments, typing), std::chrono::seconds(5));
        EXPECT_EQ(raw.status, 2);
        EXPECT_TRUE(contains(raw.err, "the standard input is a terminal, and a raw image cannot be typed")) << raw.err;
    }

    // "-" is read as records unless raw is chosen.
    const pid_t child = cli.start({"--device", "24C02", "write", "-"}, typing);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    ::kill(child, SIGINT);
    const CliResult records = cli.finishWithin(child, std::chrono::seconds(5));
    EXPECT_EQ(records.status, 130) << records.err;
    EXPECT_TRUE(contains(records.err, "paste them, then press Ctrl-D at the start of a line (Ctrl-C stops)"))
        << records.err;
    ::close(typing);
    ::close(terminal);
    EXPECT_FALSE(std::filesystem::exists(cli.chipFile("24C02"))) << "nothing reached the chip";
}
