#include "kr_hid.h"

#include "platform/PollingHidPlatform.cpp"
#include "platform/HidrawHidPlatform.cpp"
#include "transport/HidDevice.cpp"
#include "transport/HidManager.cpp"
#include "link/HidLinkParameters.cpp"
