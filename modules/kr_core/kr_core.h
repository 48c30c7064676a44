/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               kr_core
  vendor:           Korrin
  name:             Korrin core
  description:      Plug-in base, parameter registry, host parameters and commands.
  license:          Proprietary
  minimumCppStandard: 17
  dependencies:     juce_audio_processors
  linuxPackages:    expat

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KR_CORE_H_INCLUDED

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <optional>

#include "time/KrClock.h"
#include "time/KrClockFollower.h"
#include "text/KrUtf8.h"
#include "params/KrParamsManager.h"
#include "params/KrValueConversions.h"
#include "params/KrDawParameter.h"
#include "params/KrHostNotificationQueue.h"
#include "params/AsyncNaParam.h"
#include "commands/KrCommand.h"
#include "commands/CommandManager.h"
#include "state/KrValueTreeStreamChecker.h"
#include "state/KrValueTreeStreamReading.h"
#include "state/KrValueTreeStreamView.h"
#include "state/KrXmlChunkReader.h"
#include "files/KrFiles.h"
#include "plugin/KrPluginInstance.h"
