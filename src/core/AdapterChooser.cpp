#include "AdapterChooser.h"

#include "DirectIoBackend.h"
#include "HexDigits.h"
#include "ParportProbe.h"
#include "PortError.h"
#include "PpdevBackend.h"
#include "SimulatedAdapter.h"
#include "SimulatedSocket.h"

#include <unistd.h>

AdapterChooser::AdapterChooser(std::filesystem::path procRoot, std::filesystem::path devRoot)
    : procRoot_(std::move(procRoot)), devRoot_(std::move(devRoot))
{
}

AdapterChoice AdapterChooser::choose(AdapterKind kind, uint16_t base, SimulatedSocket &socket) const
{
    switch (kind) {
    case AdapterKind::Ppdev:
        return ppdev(base);
    case AdapterKind::Direct:
        return direct(base);
    case AdapterKind::Simulator:
        return simulated(base, socket, "chosen in Kavlet.INI");
    case AdapterKind::Auto:
        break;
    }
    return automatic(base, socket);
}

AdapterChoice AdapterChooser::automatic(uint16_t base, SimulatedSocket &socket) const
{
    // Direct access pokes the hardware: only where the kernel says a parallel port lives.
    const bool directPossible = ::geteuid() == 0 && ioportsShowParport(procRoot_, base);
    // A port that is there but cannot be used is an error: the simulator in its place would
    // pretend the chip in the socket was read or written.
    if (findParportForBase(procRoot_, base)) {
        try {
            return ppdev(base);
        } catch (const PortError &) {
            if (!directPossible)
                throw;
        }
    }
    if (directPossible)
        return direct(base);
    return simulated(base, socket, "no parallel port at " + hexDigits(base, 4));
}

AdapterChoice AdapterChooser::ppdev(uint16_t base) const
{
    auto backend = std::make_shared<PpdevBackend>(procRoot_, devRoot_);
    backend->read(base); // opens and claims the port now, so a failure shows here
    return {backend, "Adapter: parallel port " + backend->devicePath() + " at " + hexDigits(base, 4), false};
}

AdapterChoice AdapterChooser::direct(uint16_t base) const
{
    auto backend = std::make_shared<DirectIoBackend>(procRoot_);
    backend->read(base); // checks ownership and permission now
    return {backend, "Adapter: parallel port at " + hexDigits(base, 4) + " (direct port access)", false};
}

AdapterChoice AdapterChooser::simulated(uint16_t base, SimulatedSocket &socket, const std::string &why)
{
    socket.adapter()->setBase(base);
    return {socket.adapter(), "Adapter: simulated (" + why + ")", true};
}
