/*
 * Looks for srec_cat on PATH and runs it as a child process, handing back what it wrote to
 * standard error.
 */
#include "SrecCat.h"

#include <cstdlib>
#include <spawn.h>
#include <stdexcept>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

const char program[] = "srec_cat";

std::string readAll(int fd)
{
    std::string text;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<size_t>(got));
    return text;
}

} // namespace

bool SrecCat::installed()
{
    const char *path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && ::access((folder + "/" + program).c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

std::string SrecCat::run(const std::vector<std::string> &arguments)
{
    // Borrows the characters of the arguments, which must stay in place until the spawn call
    // returns.
    std::vector<char *> argv{const_cast<char *>(program)};
    for (const std::string &argument : arguments)
        argv.push_back(const_cast<char *>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        throw std::runtime_error("cannot make a pipe for srec_cat");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard error alone goes into the pipe; standard output remains the one inherited from this
    // process.
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeEnds[1]);
    // The write end is closed here by now, or read would never see the end. Reading comes before
    // waitpid because a child facing a full pipe would block and never exit.
    const std::string errors = spawned == 0 ? readAll(pipeEnds[0]) : std::string();
    ::close(pipeEnds[0]);
    int status = 0;
    // After a failed spawn there is no child, so the first test skips waitpid. Death by a signal
    // counts as failure too.
    if (spawned != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("srec_cat failed: " + errors);
    return errors;
}
