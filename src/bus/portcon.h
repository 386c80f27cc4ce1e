#pragma once

#include <cstdint>

// Line primitives: one register write, then BusDelay.
void SdaLow();
void SdaHigh();
void SclLow();
void SclHigh();
void BusDelay();

// Bus conditions and byte transfer.
void BusStart();
void BusStop();
uint8_t ReadAck();
void SendByte(uint8_t value);
uint8_t ReceiveByte();

// EEPROM byte transactions of the two families.
uint8_t ReadByte24C(uint8_t block, uint8_t address);
uint8_t ReadByteSda(uint8_t block, uint8_t address);
uint8_t WriteByte24C(uint8_t block, uint8_t address, uint8_t data);
uint8_t WriteByteSda(uint8_t block, uint8_t address, uint8_t data);
uint8_t PollAck(uint8_t block);

constexpr int kMaxPolls = 1000;
