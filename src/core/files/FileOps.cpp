#include "FileOps.h"

#include <cctype>
#include <climits>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The number after prefix when the rest of name is all digits.
std::optional<int> numberAfter(const std::string &name, const std::string &prefix)
{
    if (name.compare(0, prefix.size(), prefix) != 0 || name.size() == prefix.size()
        || name.size() > prefix.size() + 9)
        return std::nullopt;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(name[i])))
            return std::nullopt;
    }
    return std::stoi(name.substr(prefix.size()));
}

std::optional<int> streamNamed(const std::string &name)
{
    if (name == "/dev/stdin")
        return 0;
    if (name == "/dev/stdout")
        return 1;
    if (name == "/dev/stderr")
        return 2;
    const std::string prefixes[] = {"/dev/fd/", "/proc/self/fd/", "/proc/thread-self/fd/",
                                    "/proc/" + std::to_string(::getpid()) + "/fd/"};
    for (const std::string &prefix : prefixes) {
        if (const std::optional<int> fd = numberAfter(name, prefix))
            return fd;
    }
    return std::nullopt;
}

std::string folderOf(const std::string &path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// What a name leads to; one of the process's own streams is what its descriptor points at, as
// the shell set it up (a file, a pipe, a terminal), even where /proc cannot be read.
bool identityOf(const std::string &name, struct stat &info)
{
    if (const std::optional<int> fd = FileOps::ownDescriptor(name))
        return ::fstat(*fd, &info) == 0;
    return ::stat(name.c_str(), &info) == 0;
}

} // namespace

bool FileOps::sameFile(const std::string &first, const std::string &second)
{
    struct stat a {};
    struct stat b {};
    if (!identityOf(first, a) || !identityOf(second, b))
        return false;
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool FileOps::samePlace(const std::string &first, const std::string &second)
{
    if (sameFile(first, second))
        return true;
    std::error_code error;
    const std::filesystem::path a = std::filesystem::weakly_canonical(first, error);
    if (error)
        return false;
    const std::filesystem::path b = std::filesystem::weakly_canonical(second, error);
    return !error && a == b;
}

std::optional<int> FileOps::ownDescriptor(const std::string &name)
{
    std::string hop = name;
    // Link by link, as the kernel would follow them, up to its own limit of forty.
    for (int links = 0; links <= 40; ++links) {
        if (const std::optional<int> fd = streamNamed(hop))
            return fd;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(hop.c_str(), target, sizeof target - 1);
        if (length <= 0)
            return std::nullopt;
        const std::string next(target, static_cast<size_t>(length));
        hop = next.front() == '/' ? next : folderOf(hop) + "/" + next;
    }
    return std::nullopt;
}
