#pragma once

#include <chrono>
#include <cstdint>
#include <string>

// A 93Cxx Microwire EEPROM as the makers' datasheets describe it, for the model; written from
// the datasheets on their own, never from the program's part table.
struct SimMicrowireSheet {
    std::string name;
    uint32_t size = 0;
    // The ORG pin's organisation (or the A/B part's fixed one).
    unsigned wordBits = 8;
    unsigned addressBits = 7;
    std::chrono::microseconds writeCycle{0};
    std::chrono::microseconds eraseAllCycle{0};
    std::chrono::microseconds writeAllCycle{0};
    // ERAL and WRAL do nothing below this supply.
    unsigned bulkMinMillivolts = 0;
    // Rising clock edges no closer than this (the clock's high and low times together).
    std::chrono::nanoseconds clockPeriodMin{0};

    // The slowest part of a size, Atmel's AT93C46-86: WRITE and ERASE at the typical 4 ms of
    // the AT93C86A's tWP (10 ms at most, which the program waits for), ERAL 10 ms (tWP), WRAL
    // 15 ms as Microchip's TWL, ERAL and WRAL valid only from 4.5 V, a clock of 1 MHz at most
    // (fSK from 2.7 V; Microchip's 93LC parts take 2 MHz there). size: 128 to 2048 bytes;
    // throws std::invalid_argument for another size or organisation.
    static SimMicrowireSheet slowest(uint32_t size, unsigned wordBits);
};
