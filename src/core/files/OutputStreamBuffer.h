#pragma once

#include "OutputFile.h"

#include <array>
#include <memory>
#include <streambuf>
#include <string>

// A stream buffer that writes through an OutputFile, so text printed with << is checked like
// any file: a write that fails throws IoError with the system's reason. The stream must have
// badbit in its exceptions() to let that error through. The target is opened at the first
// byte: a run that prints nothing does not need it.
class OutputStreamBuffer : public std::streambuf {
public:
    explicit OutputStreamBuffer(std::string target);
    ~OutputStreamBuffer() override;

    // Writes what is left and closes the target; throws IoError. Nothing printed: nothing to do.
    void finish();

protected:
    int_type overflow(int_type c) override;
    int sync() override;

private:
    void drain();

    std::string target_;
    std::unique_ptr<OutputFile> file_;
    std::array<char, 65536> buffer_;
};
