#include "Interruption.h"

#include "IoError.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t requested = 0;
int wakeRead = -1;
volatile std::sig_atomic_t wakeWrite = -1;

extern "C" void onSignal(int)
{
    // Only what is safe in a handler: a flag and one write that never blocks.
    const int saved = errno;
    requested = 1;
    const char byte = 1;
    if (wakeWrite >= 0 && ::write(wakeWrite, &byte, 1) < 0) {
        // A full pipe is already readable.
    }
    errno = saved;
}

} // namespace

void Interruption::install()
{
    // Without SA_RESTART: a blocking open() or read() returns EINTR instead of waiting on.
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
    // A closed terminal is the user gone: a stop like any other, reported where it still can be.
    ::sigaction(SIGHUP, &action, nullptr);
}

void Interruption::check()
{
    if (requested)
        throw Interrupted();
}

int Interruption::wakeDescriptor()
{
    if (wakeRead >= 0)
        return wakeRead;
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
        throw IoError("cannot make the pipe that tells of a signal: " + std::string(IoError::fromErrno(errno).what()));
    wakeRead = ends[0];
    wakeWrite = ends[1];
    return wakeRead;
}

void Interruption::drain()
{
    char bytes[64];
    while (wakeRead >= 0 && ::read(wakeRead, bytes, sizeof bytes) > 0) {
    }
}
