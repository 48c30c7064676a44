/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               kr_hid
  vendor:           Korrin
  version:          1.2.9
  name:             Korrin HID
  description:      USB HID transport: the HID thread, attached units and their reports.
  license:          Proprietary
  minimumCppStandard: 17
  dependencies:     juce_events

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KR_HID_H_INCLUDED

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/HidPlatform.h"
#include "platform/PollingHidPlatform.h"
#include "platform/HidrawHidPlatform.h"
#include "platform/SimulatedHidPlatform.h"
#include "transport/HidDevice.h"
#include "transport/HidManager.h"
