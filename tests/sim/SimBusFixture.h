#pragma once

#include "EepromType.h"
#include "SimulatedAdapter.h"
#include "TPORT.h"
#include "portcon.h"

#include <gtest/gtest.h>

#include <memory>

// A fresh simulated adapter behind PortIO, the registers configured for its base.
class SimBusFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        adapter = std::make_shared<SimulatedAdapter>(0x378);
        PortIO.setBackend(adapter);
        useBase(0x378);
    }

    void TearDown() override { PortIO.setBackend(nullptr); }

    static void useBase(uint16_t base)
    {
        DataPort = base;
        StatusPort = static_cast<uint16_t>(DataPort + 1);
        ControlPort = static_cast<uint16_t>(StatusPort + 1);
    }

    void record()
    {
        adapter->recorder().clear();
        adapter->recorder().setEnabled(true);
    }

    std::string events() const { return adapter->recorder().eventsText(); }

    static bool is24C(const EepromType &type) { return type.family == EepromFamily::C24; }

    static uint8_t readByte(const EepromType &type, uint8_t block, uint8_t address)
    {
        return is24C(type) ? ReadByte24C(block, address) : ReadByteSda(block, address);
    }

    static uint8_t writeByte(const EepromType &type, uint8_t block, uint8_t address, uint8_t data)
    {
        return is24C(type) ? WriteByte24C(block, address, data) : WriteByteSda(block, address, data);
    }

    std::shared_ptr<SimulatedAdapter> adapter;
};
