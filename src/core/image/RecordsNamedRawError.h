#pragma once

#include "ImageFileError.h"
#include "ImageFormat.h"

#include <string>

// A file its name makes a raw image whose text is plainly records: which of the two it is
// cannot be guessed. The front end says how to choose.
class RecordsNamedRawError : public ImageFileError {
public:
    RecordsNamedRawError(const std::string &message, ImageFormat records)
        : ImageFileError(message), records_(records)
    {
    }
    ImageFormat records() const { return records_; }

private:
    ImageFormat records_;
};
