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

} // namespace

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
