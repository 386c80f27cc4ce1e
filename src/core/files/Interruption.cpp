#include "Interruption.h"

#include <csignal>
#include <signal.h>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void onSignal(int)
{
    requested = 1;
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
