#include "WordSwap.h"

#include "ImageFileError.h"

#include <utility>

std::vector<uint8_t> WordSwap::swapped(std::vector<uint8_t> bytes, const std::string &source)
{
    if (bytes.size() % 2 != 0)
        throw ImageFileError(source + " has " + std::to_string(bytes.size())
                             + " bytes, not whole 16-bit words: its bytes cannot be swapped in pairs");
    for (std::size_t i = 0; i < bytes.size(); i += 2)
        std::swap(bytes[i], bytes[i + 1]);
    return bytes;
}
