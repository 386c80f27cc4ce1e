#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Walks a text file of hexadecimal records line by line. Every complaint names the user's
// file and the line, so a message always points at the place to look.
class RecordReader {
public:
    RecordReader(const std::vector<uint8_t> &text, const std::string &fileName);

    // Moves to the next line that is not blank; false at the end of the text, which leaves out
    // Ctrl-Z characters after the last line. Surrounding white space (a CR before the LF among
    // it) is not part of the line.
    bool nextLine();
    const std::string &line() const { return line_; }
    int lineNumber() const { return lineNumber_; }

    // The pairs of hex digits from column `from` to the end of the line.
    std::vector<uint8_t> bytesFrom(size_t from) const;

    [[noreturn]] void fail(const std::string &what) const;
    // For data past the chip's end: ImageTooLargeError.
    [[noreturn]] void failTooLarge(const std::string &what) const;
    [[noreturn]] void failFile(const std::string &what) const; // for the file as a whole

private:
    const std::vector<uint8_t> &text_;
    std::string fileName_;
    size_t next_ = 0;
    size_t end_; // before the blanks and Ctrl-Z characters that end the text
    std::string line_;
    size_t indent_ = 0; // blanks before the line, for columns in messages
    int lineNumber_ = 0;
};
