#include "DirectIoBackend.h"

#include "ParportProbe.h"
#include "PortError.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define KAVLET_HAVE_PORT_IO 1
#else
#define KAVLET_HAVE_PORT_IO 0
#endif

DirectIoBackend::DirectIoBackend(std::filesystem::path procRoot) : procRoot_(std::move(procRoot))
{
    if (!KAVLET_HAVE_PORT_IO)
        throw PortError("direct port access works only on x86 processors: use the parallel port device (ppdev)");
    if (::geteuid() != 0)
        throw PortError("direct port access needs root: run as root, or use /dev/parportN as a member of the group lp");
}

uint8_t DirectIoBackend::read(uint16_t address)
{
    grant(address);
#if KAVLET_HAVE_PORT_IO
    return ::inb(address);
#else
    return 0; // unreachable: the constructor refused
#endif
}

void DirectIoBackend::write(uint16_t address, uint8_t value)
{
    grant(address);
#if KAVLET_HAVE_PORT_IO
    ::outb(value, address);
#else
    (void)value;
#endif
}

void DirectIoBackend::grant(uint16_t address)
{
    if (address < kIopermLimit && granted_.test(address))
        return;
    if (!ioportsShowParport(procRoot_, address))
        throw PortError("no parallel port at " + portHex(address) + ": the system shows no parallel port owning it");
    if (address >= kIopermLimit)
        throw PortError("cannot reach " + portHex(address) + " by direct port access: use the parallel port device (ppdev)");
#if KAVLET_HAVE_PORT_IO
    if (::ioperm(address, 1, 1) != 0)
        throw PortError("access to port " + portHex(address) + " refused: " + std::strerror(errno));
#endif
    granted_.set(address);
}
