/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               kr_hid
  vendor:           Korrin
  name:             Korrin HID
  description:      USB HID transport and the link objects that carry parameters to and from a unit.
  license:          Proprietary
  minimumCppStandard: 17
  dependencies:     juce_events kr_core
  linuxPackages:    libudev

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KR_HID_H_INCLUDED

#include <juce_events/juce_events.h>
#include <kr_core/kr_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidPlatform.h"
#include "platform/PollingHidPlatform.h"
#include "platform/HidrawHidPlatform.h"
#include "platform/SimulatedHidPlatform.h"   // defined outside the module: see SimulatedHidPlatform.cpp
#include "transport/HidDevice.h"
#include "transport/HidManager.h"
#include "link/HwParameter.h"
#include "link/HidFieldExchange.h"
#include "link/HidAutomatableParameter.h"
#include "link/HidNonAutomatableParameter.h"
#include "link/HidDeliveryBatch.h"
#include "link/ThreadBarierNonAutomatableParameter.h"
