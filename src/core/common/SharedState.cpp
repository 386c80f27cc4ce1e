#include "SharedState.h"

uint8_t DeviceType = 0;
uint8_t LastBlock = 0;
std::string PortName;
std::string VersionText;
