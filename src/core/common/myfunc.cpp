#include "myfunc.h"

#include "ConversionError.h"

namespace {

// The whole UTF-8 sequence starting at index, so a message never shows half a character.
std::string characterAt(const std::string &text, size_t index)
{
    size_t end = index + 1;
    if (static_cast<unsigned char>(text[index]) >= 0xC0) {
        while (end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
            ++end;
    }
    return text.substr(index, end - index);
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

uint8_t digitValue(const std::string &text, size_t index)
{
    const char c = upperAscii(text[index]);
    if (c >= 'A' && c <= 'F')
        return static_cast<uint8_t>(c - 'A' + 10);
    if (c >= '0' && c <= '9')
        return static_cast<uint8_t>(c - '0');
    std::string shown = characterAt(text, index);
    shown[0] = c;
    throw ConversionError("'" + shown + "' is not a valid integer value");
}

} // namespace

uint8_t HexToByte(const std::string &text)
{
    if (text.empty())
        return 0;
    const uint8_t first = digitValue(text, 0);
    if (text.size() == 1)
        return first;
    return static_cast<uint8_t>(first * 16 + digitValue(text, 1));
}
