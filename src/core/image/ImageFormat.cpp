#include "ImageFormat.h"

#include "ImageFileError.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

struct NamedFormat {
    const char *name;
    ImageFormat format;
};

// The first name of each format is its main one.
constexpr NamedFormat formatNames[] = {
    {"raw", ImageFormat::Raw},       {"bin", ImageFormat::Raw},
    {"ihex", ImageFormat::IntelHex}, {"hex", ImageFormat::IntelHex},
    {"srec", ImageFormat::SRecord},  {"s19", ImageFormat::SRecord},
};

constexpr NamedFormat suffixes[] = {
    {"hex", ImageFormat::IntelHex}, {"ihx", ImageFormat::IntelHex}, {"ihex", ImageFormat::IntelHex},
    {"srec", ImageFormat::SRecord}, {"s19", ImageFormat::SRecord},  {"s28", ImageFormat::SRecord},
    {"s37", ImageFormat::SRecord},  {"mot", ImageFormat::SRecord},
};

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Only the last component counts: a dot in a folder name is no suffix.
std::string suffixOf(const std::string &fileName)
{
    const size_t slash = fileName.find_last_of('/');
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return lowerCase(fileName.substr(dot + 1));
}

std::string choices()
{
    std::string text;
    for (const NamedFormat &entry : formatNames)
        text += std::string(text.empty() ? "" : ", ") + entry.name;
    return text;
}

bool allHexDigits(const std::string &text, size_t from)
{
    return std::all_of(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(),
                       [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The first line with something on it, without the blanks around it.
std::string firstLine(const std::vector<uint8_t> &text, size_t from)
{
    size_t at = from;
    while (at < text.size()) {
        const size_t end = static_cast<size_t>(std::find(text.begin() + static_cast<std::ptrdiff_t>(at), text.end(),
                                                         uint8_t('\n'))
                                               - text.begin());
        std::string line(text.begin() + static_cast<std::ptrdiff_t>(at), text.begin() + static_cast<std::ptrdiff_t>(end));
        const size_t first = line.find_first_not_of(" \t\r");
        if (first != std::string::npos)
            return line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
        at = end + 1;
    }
    return {};
}

} // namespace

std::optional<ImageFormat> recordFormatOf(const std::vector<uint8_t> &text)
{
    static const uint8_t byteOrderMark[] = {0xEF, 0xBB, 0xBF};
    const bool marked = text.size() >= 3 && std::equal(std::begin(byteOrderMark), std::end(byteOrderMark), text.begin());
    const std::string line = firstLine(text, marked ? 3 : 0);
    // The shortest records: ":00000001FF" and "S9030000FC".
    if (line.size() >= 11 && line[0] == ':' && allHexDigits(line, 1))
        return ImageFormat::IntelHex;
    if (line.size() >= 10 && (line[0] == 'S' || line[0] == 's') && std::isdigit(static_cast<unsigned char>(line[1]))
        && allHexDigits(line, 2))
        return ImageFormat::SRecord;
    return std::nullopt;
}

unsigned sRecordAddressBytes(const std::string &fileName)
{
    const std::string suffix = suffixOf(fileName);
    if (suffix == "s37")
        return 4;
    return suffix == "s28" ? 3 : 2;
}

ImageFormat imageFormatForFile(const std::string &fileName)
{
    const std::string suffix = suffixOf(fileName);
    const auto found = std::find_if(std::begin(suffixes), std::end(suffixes),
                                    [&](const NamedFormat &entry) { return suffix == entry.name; });
    return found == std::end(suffixes) ? ImageFormat::Raw : found->format;
}

ImageFormat imageFormatNamed(const std::string &name)
{
    const std::string wanted = lowerCase(name);
    const auto found = std::find_if(std::begin(formatNames), std::end(formatNames),
                                    [&](const NamedFormat &entry) { return wanted == entry.name; });
    if (found == std::end(formatNames))
        throw ImageFileError("Unknown file format \"" + name + "\"; choose one of " + choices());
    return found->format;
}

std::string imageFormatName(ImageFormat format)
{
    const auto found = std::find_if(std::begin(formatNames), std::end(formatNames),
                                    [&](const NamedFormat &entry) { return format == entry.format; });
    return found->name;
}
