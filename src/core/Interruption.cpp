#include "Interruption.h"

#include <csignal>

namespace {

volatile std::sig_atomic_t requested = 0;

extern "C" void onSignal(int)
{
    requested = 1;
}

} // namespace

void Interruption::install()
{
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
}

void Interruption::check()
{
    if (requested)
        throw Interrupted();
}
