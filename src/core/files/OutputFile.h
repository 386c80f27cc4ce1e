#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Writes a file so that nothing is lost when the writing fails. A regular file (or a new one)
// is written to a temporary file beside it, which takes the target's name only at commit: until
// then the target keeps its old contents, and dropped without commit the writer leaves nothing.
// A target that exists and is not a regular file (a pipe, a terminal, /dev/null) is opened and
// written directly, never replaced; so are the process's own streams ("-" is the standard
// output; /dev/stdout, /dev/fd/N and the like), through their descriptors: whatever the shell
// made of them (">>", a pipe) stays as it made it. Every write, flush and close is checked.
// Created before a long operation, it shows at once whether the target can be written.
class OutputFile {
public:
    enum class Targets { Any, RegularOnly };

    // Throws IoError naming the file when it cannot be written, or, with RegularOnly, when
    // it exists and is not a regular file.
    explicit OutputFile(const std::string &target, Targets targets = Targets::Any);
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    void write(const uint8_t *data, std::size_t size);
    // Makes what was written the target's contents; throws IoError naming the file.
    void commit();
    void commit(const std::vector<uint8_t> &bytes);

private:
    // Sets target_ to where the bytes end up; true when that is an existing non-regular file.
    bool resolveTarget(Targets targets);
    void openDirect();
    void openDescriptor(int stream);
    void openTemporary();
    void discard();
    [[noreturn]] void fail(int errorNumber) const;

    std::string target_; // where the bytes end up
    std::string name_;   // as the user gave it, for messages
    std::string temporary_;
    int stream_ = -1; // the descriptor of one of the process's own streams
    int fd_ = -1;
    bool direct_ = false;
};
