#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Reads an image file whole. Images are small: anything larger than kMaxBytes is refused
// rather than read without end (/dev/zero, a wrong file).
class InputFile {
public:
    static constexpr std::size_t kMaxBytes = 64u << 20;

    // Everything up to the end, whatever size the file reports: "-" is the standard input,
    // and pipes and devices are read as their bytes come; /dev/stdin, /dev/fd/N and the like
    // are read from the stream itself. Throws IoError naming the file, or
    // Interruption::Interrupted when a signal ends a wait for a writer or for data.
    static std::vector<uint8_t> readAll(const std::string &name);
    // A regular file only; a pipe or a device is refused at once, without waiting for it.
    static std::vector<uint8_t> readRegular(const std::string &name);

private:
    static int openWaiting(const std::string &name);
    static std::vector<uint8_t> readFrom(int fd, const std::string &name);
    [[noreturn]] static void fail(const std::string &name, int errorNumber);
};
