#pragma once

#include "TPORT.h" // DataPort, StatusPort, ControlPort live with the port they address

#include <cstdint>
#include <string>

// State the program's units share, read and written directly.
extern uint8_t DeviceType;
extern uint8_t LastBlock;
extern std::string PortName;
extern std::string VersionText;
