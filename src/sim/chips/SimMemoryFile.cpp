#include "SimMemoryFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace {

std::runtime_error fileError(const char *what, const std::filesystem::path &path, const std::string &reason)
{
    return std::runtime_error(std::string("cannot ") + what + " " + path.string() + ": " + reason);
}

// Closes on every path out; the explicit close() reports write-back errors.
struct File {
    std::FILE *handle;
    ~File() { if (handle) std::fclose(handle); }
    int close() { const int rc = std::fclose(handle); handle = nullptr; return rc; }
};

} // namespace

void SimMemoryFile::load(const std::filesystem::path &path, std::vector<uint8_t> &memory, const std::string &chipName)
{
    File file{std::fopen(path.c_str(), "rb")};
    if (!file.handle) {
        if (errno == ENOENT) {
            std::fill(memory.begin(), memory.end(), 0xFF);
            return;
        }
        throw fileError("read", path, std::strerror(errno));
    }
    std::vector<uint8_t> bytes(memory.size() + 1);
    const std::size_t got = std::fread(bytes.data(), 1, bytes.size(), file.handle);
    if (std::ferror(file.handle))
        throw fileError("read", path, std::strerror(errno));
    if (got != memory.size()) {
        throw fileError("load", path,
                        "it holds " + std::to_string(got) + (got > memory.size() ? " or more" : "")
                            + " bytes, a " + chipName + " holds " + std::to_string(memory.size()));
    }
    std::copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), memory.begin());
}

void SimMemoryFile::save(const std::filesystem::path &path, const std::vector<uint8_t> &memory)
{
    std::error_code error;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), error);
        if (error)
            throw fileError("create the folder of", path, error.message());
    }
    // Written beside the target and renamed over it, so an interrupted save keeps the old contents.
    std::filesystem::path temporary = path;
    temporary += ".part";
    File file{std::fopen(temporary.c_str(), "wb")};
    if (!file.handle)
        throw fileError("write", temporary, std::strerror(errno));
    if (std::fwrite(memory.data(), 1, memory.size(), file.handle) != memory.size() || file.close() != 0) {
        const std::string reason = std::strerror(errno);
        std::filesystem::remove(temporary, error);
        throw fileError("write", temporary, reason);
    }
    std::filesystem::rename(temporary, path, error);
    if (error)
        throw fileError("write", path, error.message());
}
