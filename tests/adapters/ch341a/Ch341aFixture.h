#pragma once

#include "Ch341aI2cMaster.h"
#include "EepromType.h"
#include "I2cError.h"
#include "RecordingPipe.h"
#include "SimByteBus.h"
#include "SimCh341a.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// The CH341A master over the model of the chip, with the simulated socket behind it; every
// test ends with the model having seen nothing a real chip would choke on.
class Ch341aFixture : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(chip->faults(), std::vector<std::string>{}); }

    SimChip &insert(const char *name) { return *bus->insertChip(SimChip::create(name)); }

    void write(uint16_t address, std::vector<uint8_t> bytes)
    {
        I2cMessage message{address, false, bytes.data(), bytes.size()};
        master.transfer(&message, 1);
    }
    std::vector<uint8_t> read(uint16_t address, std::vector<uint8_t> word, std::size_t count)
    {
        std::vector<uint8_t> bytes(count);
        I2cMessage messages[] = {{address, false, word.data(), word.size()},
                                 {address, true, bytes.data(), bytes.size()}};
        master.transfer(messages, 2);
        return bytes;
    }

    std::shared_ptr<SimByteBus> bus = std::make_shared<SimByteBus>();
    std::shared_ptr<SimCh341a> chip = std::make_shared<SimCh341a>(bus);
    std::shared_ptr<RecordingPipe> wire = std::make_shared<RecordingPipe>(chip);
    Ch341aI2cMaster master{wire};
};
