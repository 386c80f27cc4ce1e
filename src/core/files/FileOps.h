#pragma once

#include <optional>
#include <string>

// Questions about files by name, resolved against the current directory.
class FileOps {
public:
    // True when both names lead to the same file (both must exist): a name of one of the
    // process's own streams (/dev/stdout, /dev/fd/N) leads where its descriptor points.
    static bool sameFile(const std::string &first, const std::string &second);
    // True when both names stand for one file: the same file on disk, or, where one does not
    // exist yet, the same place once links and "." and ".." are resolved.
    static bool samePlace(const std::string &first, const std::string &second);
    // The descriptor a name stands for when it is one of the process's own streams:
    // /dev/stdin, /dev/stdout, /dev/stderr, /dev/fd/N, /proc/self/fd/N, /proc/PID/fd/N with our
    // own PID, or a link leading to one of them. Reopening such a name
    // would reach the file behind the stream, not the stream: a shell's ">>" would be lost.
    static std::optional<int> ownDescriptor(const std::string &name);
};
