#include "SpiStatusRegister.h"

#include "SpiError.h"
#include "SpiMaster.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05, kWriteStatus = 0x01;
// Between two status polls once the typical time has passed: a quarter of it, at least this.
constexpr std::chrono::microseconds kMinPollStep{20};

std::string hex(uint32_t value)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02Xh", value);
    return text;
}

std::string duration(std::chrono::nanoseconds time)
{
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(time).count();
    if (us >= 10000)
        return std::to_string(us / 1000) + " ms";
    return std::to_string(us) + " us";
}

SpiCommand readStatusCommand(std::chrono::microseconds waitAfter = std::chrono::microseconds(0))
{
    return SpiCommand{{kReadStatus}, 1, waitAfter};
}

} // namespace

SpiStatusRegister::SpiStatusRegister(SpiMaster &master, const Layout &layout) : master_(master), layout_(layout)
{
}

uint8_t SpiStatusRegister::read()
{
    const uint8_t status = master_.run({readStatusCommand()}).at(0).at(0);
    // Busy, write-enabled, every block protected and locked: what a floating MISO reads, never a
    // chip in the middle of a change this program started.
    if (status == 0xFF)
        throw SpiError("no chip answers on the SPI socket (its status register reads FFh): is it in the socket?");
    return status;
}

void SpiStatusRegister::change(SpiCommand command, std::chrono::microseconds typical, std::chrono::microseconds max,
                               const std::string &what)
{
    refuseUnlessDone(runWrite(std::move(command), typical, max, what, true, kWriteEnable), what);
}

void SpiStatusRegister::changeEach(std::vector<SpiCommand> commands, std::chrono::microseconds typical,
                                   std::chrono::microseconds max, const std::string &what)
{
    // Counts the waits, not the wire: a taken page's bytes go out while the chip is ready. Each
    // wait passes during a change this batch started, or is the one after a change taken, so a
    // chip within its datasheet never reaches the deadline.
    const std::chrono::nanoseconds deadline = (max + typical) * commands.size();
    std::chrono::nanoseconds given{0};
    while (!commands.empty()) {
        const uint8_t status = runEach(commands, given, typical, max, what);
        refuseUnlessDone(status, what);
        if (!commands.empty() && given >= deadline) {
            disableWritesQuietly();
            throw SpiError("the chip did not take the " + what + " within the " + duration(deadline)
                           + " its datasheet allows (" + text(status) + " after them): it may be worn out or not "
                           "the part named");
        }
    }
}

// A chip clears WEL when it has done the work; still set, it refused the command.
void SpiStatusRegister::refuseUnlessDone(uint8_t status, const std::string &what)
{
    if (!(status & kWel))
        return;
    const std::string why = protection(status);
    refuseIgnored(status, what, why.empty() ? why : why + ". " + kUnprotectRemedy);
}

void SpiStatusRegister::write(uint8_t value)
{
    const std::string locked = layout_.lockBit
                                   ? lockName() + " is set and the /WP pin held low: that locks the status register; "
                                                  "tie /WP to VCC and try again"
                                   : "the chip may not be the part named";
    const std::chrono::microseconds max = layout_.writeMaxTime;
    // Writing all ones, a busy chip reads FF like an empty socket: read() has already seen it answer.
    const uint8_t status = runWrite(SpiCommand{{kWriteStatus, value}}, max / 4, max, "status register write", false,
                                    layout_.writeEnable);
    if (status & kWel)
        refuseIgnored(status, "status register write", locked);
    const uint8_t kept = layout_.protectBits | layout_.lockBit;
    if ((status & kept) != (value & kept))
        throw SpiError("the chip kept its status register at " + hex(status) + " instead of " + hex(value) + ": " + locked);
}

uint8_t SpiStatusRegister::runWrite(SpiCommand command, std::chrono::microseconds typical,
                                    std::chrono::microseconds max, const std::string &what, bool onesMeanNoChip,
                                    uint8_t enable)
{
    try {
        command.waitAfter = typical;
        const uint8_t status = master_.run({SpiCommand{{enable}}, command, readStatusCommand()}).at(2).at(0);
        std::chrono::nanoseconds given = typical + wireTime(2);
        return waitReady(status, given, typical, max, what, onesMeanNoChip);
    } catch (const SpiError &) {
        disableWritesQuietly();
        throw;
    }
}

// A change is taken when the status read right after its own write enable shows WEL set and
// the chip ready: a busy chip ignores every command but the status read, and the end of a change
// clears WEL, so the latch can only be the one just set, and the change sent next finds it. A
// change not taken met a busy chip or a clear latch and was ignored, so sending it again can
// never make it run twice.
uint8_t SpiStatusRegister::runEach(std::vector<SpiCommand> &commands, std::chrono::nanoseconds &given,
                                   std::chrono::microseconds typical, std::chrono::microseconds max,
                                   const std::string &what)
{
    try {
        const std::size_t sent = commands.size();
        std::vector<SpiCommand> run;
        for (SpiCommand &command : commands) {
            command.waitAfter = typical;
            run.insert(run.end(), {SpiCommand{{kWriteEnable}}, readStatusCommand(), command});
        }
        run.push_back(readStatusCommand());
        const std::vector<std::vector<uint8_t>> answers = master_.run(run);
        std::vector<SpiCommand> untaken;
        for (std::size_t c = 0; c < commands.size(); ++c) {
            const uint8_t status = answers.at(3 * c + 1).at(0);
            if (status == 0xFF)
                throw SpiError("no chip answers on the SPI socket (its status register reads FFh during the " + what
                               + "): was it removed?");
            if ((status & (kWel | kWip)) != kWel)
                untaken.push_back(std::move(commands[c]));
        }
        commands = std::move(untaken);
        // The last change's poll counts from its own wait; the others' waits came before it.
        std::chrono::nanoseconds last = typical + wireTime(2);
        const uint8_t status = waitReady(answers.back().at(0), last, typical, max, what, true);
        given += (sent - 1) * typical + last;
        return status;
    } catch (const SpiError &) {
        disableWritesQuietly();
        throw;
    }
}

uint8_t SpiStatusRegister::waitReady(uint8_t status, std::chrono::nanoseconds &given, std::chrono::microseconds typical,
                                     std::chrono::microseconds max, const std::string &what, bool onesMeanNoChip)
{
    const std::chrono::microseconds step = std::max(kMinPollStep, typical / 4);
    while (true) {
        if (status == 0xFF && onesMeanNoChip)
            throw SpiError("no chip answers on the SPI socket (its status register reads FFh after the " + what
                           + "): was it removed?");
        if (!(status & kWip))
            return status;
        if (given >= max)
            throw SpiError("the chip is still busy " + duration(given) + " after the " + what + ", longer than the "
                           + duration(max) + " its datasheet allows: it may be worn out or not the part named");
        status = master_.run({readStatusCommand(step), readStatusCommand()}).at(1).at(0);
        given += step + wireTime(4);
    }
}

void SpiStatusRegister::refuseIgnored(uint8_t status, const std::string &what, const std::string &why)
{
    disableWritesQuietly();
    throw SpiError("the chip ignored the " + what + " (" + text(status) + ")" + (why.empty() ? "" : ": " + why));
}

std::chrono::nanoseconds SpiStatusRegister::wireTime(std::size_t bytes) const
{
    const uint64_t hz = std::max<uint32_t>(master_.clockHz(), 1);
    return std::chrono::nanoseconds(uint64_t(bytes) * 8 * 1000000000ull / hz);
}

void SpiStatusRegister::disableWritesQuietly()
{
    try {
        master_.run({SpiCommand{{kWriteDisable}}});
    } catch (const SpiError &) {
        // The failure being reported says more than this one would.
    }
}

std::string SpiStatusRegister::lockName() const
{
    for (int bit = 0; bit < 8; ++bit) {
        if (layout_.lockBit & (1 << bit))
            return layout_.names[bit];
    }
    return {};
}

std::string SpiStatusRegister::text(uint8_t status) const
{
    std::string names;
    for (int bit = 0; bit < 8; ++bit) {
        if ((status & (1 << bit)) && !layout_.names[bit].empty())
            names += std::string(names.empty() ? "" : " ") + layout_.names[bit];
    }
    return "status register " + hex(status) + (names.empty() ? "" : " (" + names + ")");
}

std::string SpiStatusRegister::protection(uint8_t status) const
{
    if (!(status & layout_.protectBits))
        return {};
    std::string text = "block protection is on, " + this->text(status & ~(kWip | kWel))
                       + ", so the chip ignores changes to its protected blocks";
    if (status & layout_.lockBit)
        text += "; " + lockName() + " is set, so the status register can be changed only while the /WP pin is high";
    if (layout_.globalBits && (status & layout_.protectBits) != layout_.protectBits)
        text += "; some sectors are protected one by one: lifting it unprotects them all, and every sector is "
                "protected again after, as at power-up";
    return text;
}
