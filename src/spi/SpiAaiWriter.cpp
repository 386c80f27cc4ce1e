#include "SpiAaiWriter.h"

#include "SpiError.h"
#include "SpiFlashType.h"
#include "SpiMaster.h"
#include "SpiStatusRegister.h"

namespace {

constexpr uint8_t kWriteEnable = 0x06, kWriteDisable = 0x04, kReadStatus = 0x05;
constexpr uint8_t kByteProgram = 0x02, kAaiWord = 0xAD;
// The status register's AAI bit: set from the first word until WRDI.
constexpr uint8_t kAaiBit = 0x40;

void putAddress(std::vector<uint8_t> &bytes, uint32_t address)
{
    bytes.push_back(static_cast<uint8_t>(address >> 16));
    bytes.push_back(static_cast<uint8_t>(address >> 8));
    bytes.push_back(static_cast<uint8_t>(address));
}

} // namespace

SpiAaiWriter::SpiAaiWriter(SpiMaster &master, SpiStatusRegister &status, const SpiFlashType &type,
                           std::function<std::string(uint32_t)> addressText)
    : master_(master), status_(status), type_(type), addressText_(std::move(addressText))
{
}

void SpiAaiWriter::program(uint32_t address, const uint8_t *data, uint32_t count)
{
    uint32_t done = 0;
    if (address % 2 != 0) {
        programByte(address, data[0]);
        done = 1;
    }
    const uint32_t pairs = (count - done) / 2;
    if (pairs > 0) {
        programWords(address + done, data + done, pairs);
        done += 2 * pairs;
    }
    if (done < count)
        programByte(address + done, data[done]);
}

void SpiAaiWriter::programByte(uint32_t address, uint8_t value)
{
    SpiCommand command{{kByteProgram}};
    putAddress(command.out, address);
    command.out.push_back(value);
    status_.change(std::move(command), type_.pageTypicalTime, type_.pageMaxTime,
                   "byte program at " + addressText_(address));
}

void SpiAaiWriter::programWords(uint32_t address, const uint8_t *data, uint32_t pairs)
{
    const std::string what = "AAI word program at " + addressText_(address);
    std::vector<SpiCommand> commands{SpiCommand{{kWriteEnable}}};
    for (uint32_t pair = 0; pair < pairs; ++pair) {
        SpiCommand word{{kAaiWord}};
        if (pair == 0)
            putAddress(word.out, address);
        word.out.push_back(data[2 * pair]);
        word.out.push_back(data[2 * pair + 1]);
        word.waitAfter = type_.pageMaxTime;
        commands.push_back(std::move(word));
    }
    commands.push_back(SpiCommand{{kReadStatus}, 1});
    try {
        const uint8_t status = waitWordsDone(master_.run(commands).back().at(0), what);
        // WEL set and no AAI: the first word was ignored, so were the rest.
        if (!(status & kAaiBit)) {
            const std::string why = status_.protection(status);
            throw SpiError("the chip ignored the " + what + " (" + status_.text(status) + ")"
                           + (why.empty() ? ": it may not be the part named" : ": " + why));
        }
        endAai(what);
    } catch (const SpiError &) {
        endAaiQuietly();
        throw;
    }
}

// A worn part may still be busy with the last word: WRDI would be ignored until it is done.
uint8_t SpiAaiWriter::waitWordsDone(uint8_t status, const std::string &what)
{
    for (int look = 0; look < 4 && (status & SpiStatusRegister::kWip); ++look)
        status = master_.run({SpiCommand{{kReadStatus}, 1, type_.pageMaxTime}, SpiCommand{{kReadStatus}, 1}}).at(1).at(0);
    if (status == 0xFF)
        throw SpiError("no chip answers on the SPI socket (its status register reads FFh after the " + what
                       + "): was it removed?");
    if (status & SpiStatusRegister::kWip)
        throw SpiError("the chip is still busy after the " + what + ", longer than its datasheet allows for a word: "
                       "it may be worn out or not the part named");
    return status;
}

void SpiAaiWriter::endAai(const std::string &what)
{
    const uint8_t status = master_.run({SpiCommand{{kWriteDisable}}, SpiCommand{{kReadStatus}, 1}}).at(1).at(0);
    if (status & (kAaiBit | SpiStatusRegister::kWel))
        throw SpiError("the chip did not leave AAI mode after the " + what + " (" + status_.text(status)
                       + "): power it off and on before using it again");
}

void SpiAaiWriter::endAaiQuietly()
{
    try {
        master_.run({SpiCommand{{kWriteDisable}}});
    } catch (const SpiError &) {
        // The failure being reported says more than this one would.
    }
}
