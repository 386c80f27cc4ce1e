#pragma once

#include <string>
#include <vector>

// Writes a file so that it appears whole or not at all: the bytes go to a temporary file in the
// target's folder, which then takes the target's name. Created before a long operation, it
// shows at once whether the target can be written; dropped without commit, it leaves nothing.
class AtomicFileWriter {
public:
    // Throws IoError naming the file when its folder takes no new file.
    explicit AtomicFileWriter(const std::string &target);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter &) = delete;
    AtomicFileWriter &operator=(const AtomicFileWriter &) = delete;

    // Writes bytes and replaces the target; throws IoError naming the file.
    void commit(const std::vector<uint8_t> &bytes);

private:
    // An existing target must be a file we may write; a link is followed.
    void checkTarget();
    void discard();
    [[noreturn]] void fail(int errorNumber) const;

    std::string target_; // where the bytes end up
    std::string name_;   // as the user gave it, for messages
    std::string temporary_;
    int fd_ = -1;
};
