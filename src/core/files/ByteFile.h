#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A file read and written one byte at a time at a shared position.
// The bound name is resolved against the current directory each time the file is opened.
// Every failure throws IoError.
class ByteFile {
public:
    ByteFile() = default;
    ~ByteFile();
    ByteFile(const ByteFile &) = delete;
    ByteFile &operator=(const ByteFile &) = delete;

    void bind(const std::string &name);
    const std::string &name() const { return name_; }

    // Each closes the file first if it is open and leaves the position at 0.
    void openCreate(); // create, or truncate an existing file
    void openReopen(); // existing file only

    void close(); // throws "File not open" when it is not open
    bool isOpen() const { return fd_ >= 0; }

    void seek(uint64_t position);
    uint64_t position() const;
    uint64_t length() const;
    bool eof() const;

    uint8_t readByte();
    // Writing past the end extends the file; a gap before the position reads as 00.
    void writeByte(uint8_t value);

    // From the current position to the end, leaving the position at the end.
    std::vector<uint8_t> readToEnd();
    void writeBytes(const std::vector<uint8_t> &bytes);

private:
    void open(int flags);
    void requireOpen() const;

    std::string name_;
    int fd_ = -1;
    uint64_t position_ = 0;
};
