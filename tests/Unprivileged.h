#pragma once

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <string>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// Checks that are about permissions mean nothing to root, and CI runs the tests as root: there
// such a check runs in a child process that has become the user nobody.
namespace Unprivileged {

struct User {
    uid_t uid;
    gid_t gid;
};

inline User nobody()
{
    const passwd *entry = ::getpwnam("nobody");
    return entry ? User{entry->pw_uid, entry->pw_gid} : User{65534, 65534};
}

// Lets nobody pass through a folder made private by mkdtemp, so what it meets is the file's own
// permission.
inline void openToOthers(const std::filesystem::path &folder)
{
    if (::geteuid() == 0)
        std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::others_read,
                                     std::filesystem::perm_options::add);
}

// What check returns, run as nobody when we are root, else as we are.
inline std::string run(const std::function<std::string()> &check)
{
    if (::geteuid() != 0)
        return check();
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return "(no pipe for the unprivileged check)";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const User user = nobody();
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0 || ::geteuid() == 0)
            ::_exit(2);
        const std::string text = check();
        const bool sent = ::write(channel[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 3);
    }
    ::close(channel[1]);
    std::string text;
    char buffer[512];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) != 0;) {
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            break;
        text.append(buffer, static_cast<size_t>(got));
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return "(the check as nobody did not run to its end: status " + std::to_string(status) + ")";
    return text;
}

} // namespace Unprivileged
