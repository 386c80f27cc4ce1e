#include "EepromProtocol.h"

#include "I2cError.h"
#include "I2cMaster.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <vector>

EepromProtocol::EepromProtocol(I2cMaster &master, const EepromType &type) : master_(master), type_(type)
{
}

std::size_t EepromProtocol::wordAddress(uint32_t address, uint8_t *bytes) const
{
    const uint32_t word = type_.wordAddress(address);
    if (type_.addressBytes == 1) {
        bytes[0] = static_cast<uint8_t>(word);
        return 1;
    }
    bytes[0] = static_cast<uint8_t>(word >> 8);
    bytes[1] = static_cast<uint8_t>(word);
    return 2;
}

void EepromProtocol::read(uint32_t address, uint8_t *data, std::size_t count)
{
    while (count > 0) {
        const std::size_t inBlock = type_.blockSize() - type_.wordAddress(address);
        const std::size_t piece = std::min({count, inBlock, master_.maxReadLength()});
        uint8_t word[2];
        I2cMessage messages[] = {{type_.busAddress(address), false, word, wordAddress(address, word)},
                                 {type_.busAddress(address), true, data, piece}};
        transferWhenReady(messages, 2);
        address += static_cast<uint32_t>(piece);
        data += piece;
        count -= piece;
    }
}

void EepromProtocol::write(uint32_t address, const uint8_t *data, std::size_t count)
{
    const uint32_t page = type_.pageWrites() ? type_.pageSize : 1;
    if (count == 0 || address % page + count > page)
        throw std::invalid_argument("a write must stay inside one page");
    std::vector<uint8_t> bytes(2 + count);
    const std::size_t wordBytes = wordAddress(address, bytes.data());
    std::copy_n(data, count, bytes.begin() + static_cast<std::ptrdiff_t>(wordBytes));
    bytes.resize(wordBytes + count);
    I2cMessage message{type_.busAddress(address), false, bytes.data(), bytes.size()};
    uint8_t word[2];
    I2cMessage poll{type_.busAddress(address), false, word, wordAddress(address, word)};
    I2cMaster::WriteThenPoll written{};
    whenReady([&] { written = master_.writeThenPoll(message, type_.writeCycle, poll); });
    if (!written.answered)
        waitUntilReady(address, written.waited);
}

std::chrono::microseconds EepromProtocol::pollDeadline() const
{
    return std::max(type_.writeCycle * 4, std::chrono::microseconds(20000));
}

// Drivers report a chip busy with its write cycle in their own way (ENXIO, EREMOTEIO, EIO,
// ETIMEDOUT, EAGAIN …): as the kernel's at24 driver does, any failure counts as "still busy"
// until the deadline, and the last one is reported then.
void EepromProtocol::waitUntilReady(uint32_t address, std::chrono::microseconds waited)
{
    const std::chrono::microseconds deadline = master_.elapsed() + pollDeadline() - waited;
    // No chip is done in under half its datasheet time; polling before that only costs
    // round trips (a bit-banged bus takes its time in the polls themselves).
    if (waited < type_.writeCycle / 2)
        master_.pause(type_.writeCycle / 2 - waited);
    for (;;) {
        try {
            poll(address);
            return;
        } catch (const NoAcknowledge &refused) {
            if (master_.elapsed() >= deadline)
                throw NoAcknowledge(refused.address(), std::string(refused.what()) + ", still "
                                    + std::to_string(pollDeadline().count() / 1000) + " ms after a write");
        } catch (const I2cError &failed) {
            if (master_.elapsed() >= deadline)
                throw I2cError(std::string(failed.what()) + ", still "
                               + std::to_string(pollDeadline().count() / 1000) + " ms after a write");
        }
        master_.pause(kPollInterval);
    }
}

// A chip that is silent may be finishing a write cycle begun just before (by the run before
// this one): it is called absent only when it stays silent past the write-cycle deadline, and
// then with the last failure.
void EepromProtocol::transferWhenReady(I2cMessage *messages, std::size_t count)
{
    whenReady([&] { master_.transfer(messages, count); });
}

void EepromProtocol::whenReady(const std::function<void()> &attempt)
{
    try {
        attempt();
        return;
    } catch (const I2cError &) {
        const std::chrono::microseconds deadline = master_.elapsed() + pollDeadline();
        std::exception_ptr last = std::current_exception();
        while (master_.elapsed() < deadline) {
            master_.pause(kPollInterval);
            try {
                attempt();
                return;
            } catch (const I2cError &) {
                last = std::current_exception();
            }
        }
        std::rethrow_exception(last);
    }
}

bool EepromProtocol::answers(uint32_t address)
{
    try {
        poll(address);
        return true;
    } catch (const NoAcknowledge &) {
        return false;
    }
}

// The word address alone, with no data after it, sets the chip's pointer and starts no write
// cycle; unlike an empty write, every adapter driver carries it.
void EepromProtocol::poll(uint32_t address)
{
    uint8_t word[2];
    I2cMessage message{type_.busAddress(address), false, word, wordAddress(address, word)};
    master_.transfer(&message, 1);
}
