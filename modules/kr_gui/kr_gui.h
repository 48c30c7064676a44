/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               kr_gui
  vendor:           Korrin
  name:             Korrin interface
  description:      Interface pieces shared by the product's views.
  license:          Proprietary
  minimumCppStandard: 17
  dependencies:     juce_gui_basics kr_core

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KR_GUI_H_INCLUDED

#include <juce_gui_basics/juce_gui_basics.h>
#include <kr_core/kr_core.h>

#include <functional>
#include <memory>
#include <vector>

#include "utils/KrMessageThreadHandOver.h"
#include "utils/KrWindowClosings.h"
#include "params/KrParamsAttachment.h"
