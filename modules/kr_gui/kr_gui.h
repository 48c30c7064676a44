/*
 BEGIN_JUCE_MODULE_DECLARATION

  ID:               kr_gui
  vendor:           Korrin
  name:             Korrin interface
  description:      Interface pieces shared by the product's views: menu-bar buttons, the main menu bar, the snapshot selector and its sliding bar, the attachment of a view to its parameters.
  license:          Proprietary
  minimumCppStandard: 17
  dependencies:     juce_gui_basics kr_core

 END_JUCE_MODULE_DECLARATION
*/

#pragma once
#define KR_GUI_H_INCLUDED

#include <juce_gui_basics/juce_gui_basics.h>
#include <kr_core/kr_core.h>

#include <array>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "utils/KrMessageThreadHandOver.h"
#include "utils/KrWindowClosings.h"
#include "utils/KrHostKeys.h"
#include "utils/KrWindowModal.h"
#include "utils/LeftButtonControl.h"
#include "utils/StackBlur.h"
#include "menubar/MainMenuColours.h"
#include "menubar/MenuBarButton.h"
#include "menubar/MenuBarShapeButton.h"
#include "menubar/MenuBarUsbButton.h"
#include "menubar/MenuBarTextButton.h"
#include "menubar/MenuBarIcons.h"
#include "menubar/KrMainMenu.h"
#include "snapshots/KrSnapshots.h"
#include "snapshots/KrSnapshotsAnimated.h"
#include "params/KrParamsAttachment.h"
