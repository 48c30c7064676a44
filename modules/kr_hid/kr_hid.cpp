#include "kr_hid.h"

#include "platform/PollingHidPlatform.cpp"
#include "platform/HidrawHidPlatform.cpp"
#include "platform/SimulatedHidPlatform.cpp"
#include "transport/HidDevice.cpp"
#include "transport/HidManager.cpp"
