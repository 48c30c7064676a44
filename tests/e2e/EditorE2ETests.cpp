// The plug-in window in a real X11 window, opened by the project's VST 2 test host.

#include <gtest/gtest.h>
#include "WindowDriving.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
using windowdriving::Picture;
using windowdriving::Rgb;

vsthost::Library& editorLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

struct EditorWindow : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (editorLibrary().isOpen()) << editorLibrary().getError();
        plugin = std::make_unique<vsthost::Plugin> (editorLibrary());
        ASSERT_TRUE (plugin->isLoaded());
    }

    void TearDown() override { plugin.reset(); }

    std::unique_ptr<vsthost::Plugin> plugin;
};
}

TEST_F (EditorWindow, OpensAt752By645AndIsWrittenAsAScreenshot)
{
    int width = 0, height = 0;
    ASSERT_TRUE (plugin->getEditorRect (width, height));
    EXPECT_EQ (width, 752);
    EXPECT_EQ (height, 645);

    vsthost::X11Window window (width, height, "KR Olvex editor");
    ASSERT_TRUE (window.isOpen());
    ASSERT_TRUE (plugin->openEditor (window.getWindowId()));

    // What the window drew, not what the host's empty window holds: the white meter title,
    // the dark red "disconnected" of the status strip and the grey outline of the meters.
    const auto white = [] (Rgb c) { return c.r > 200 && c.g > 200 && c.b > 200; };
    const auto darkRed = [] (Rgb c) { return c.r > 80 && c.g < 30 && c.b < 30; };
    const auto grey = [] (Rgb c) { return c.r == 0x80 && c.g == 0x80 && c.b == 0x80; };

    // A loaded machine may take a while to paint: idle until the window shows up.
    const auto path = windowdriving::pathInWorkingFolder ("editor-screenshot.png");
    Picture shot;
    windowdriving::idleUntilScreenShows (
        *plugin, window, path, shot, [&] (const Picture& p) {
            return p.width == 752 && p.height == 645 && p.count (415, 625, 130, 20, darkRed) > 20
                && p.count (280, 25, 90, 30, white) > 20;
        },
        10000);

    ASSERT_TRUE (plugin->getEditorRect (width, height));
    EXPECT_EQ (width, 752);
    EXPECT_EQ (height, 645);

    int windowWidth = 0, windowHeight = 0;
    ASSERT_TRUE (window.getSize (windowWidth, windowHeight));
    EXPECT_EQ (windowWidth, 752);
    EXPECT_EQ (windowHeight, 645);

    std::printf ("editor screenshot: %s\n", path.c_str());
    plugin->closeEditor();

    ASSERT_EQ (shot.width, 752);
    ASSERT_EQ (shot.height, 645);
    EXPECT_GT (shot.count (280, 25, 90, 30, white), 20) << "LIMITER";
    EXPECT_GT (shot.count (415, 625, 130, 20, darkRed), 20) << "disconnected";
    EXPECT_EQ (shot.count (250, 625, 160, 20, darkRed), 0) << "the status word stays right of its label";
    EXPECT_GT (shot.count (0, 26, 1, 240, grey), 200) << "meter outline";

    // The three control panels: the limiter panel's column lines, the colour panel's white
    // titles and diagrams, the switch column's blue button faces with their captions.
    const auto green = [] (Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; };
    const auto blue = [] (Rgb c) { return c.b > 90 && c.r < 60 && c.b > c.g; };
    EXPECT_EQ (shot.count (130, 280, 1, 90, grey) + shot.count (520, 280, 1, 90, grey), 180) << "limiter panel";
    EXPECT_GT (shot.count (0, 290, 650, 80, green), 500) << "limiter values";
    EXPECT_GT (shot.count (60, 378, 200, 24, white), 50) << "ODD COLOR";
    EXPECT_GT (shot.count (60, 405, 210, 110, white), 200) << "odd diagram";
    EXPECT_GT (shot.count (0, 560, 650, 55, green), 500) << "colour values";
    for (int y : { 26, 112, 200, 287, 375, 462, 550 })
    {
        EXPECT_GT (shot.count (651, y, 100, 74, blue), 2000) << "button face at y " << y;
        EXPECT_GT (shot.count (651, y, 100, 37, white), 30) << "caption at y " << y;
    }
}

TEST_F (EditorWindow, OpensAndClosesFiftyTimesInARow)
{
    vsthost::X11Window window (752, 645, "KR Olvex editor");
    ASSERT_TRUE (window.isOpen());

    for (int round = 0; round < 50; ++round)
    {
        ASSERT_TRUE (plugin->openEditor (window.getWindowId())) << "round " << round;

        for (int i = 0; i < 3; ++i)
        {
            plugin->idle();
            window.pumpEvents();
        }

        // Host automation while the window is open reaches the views on the message thread.
        plugin->setParameter (8, (float) (round % 2));
        plugin->idle();
        plugin->closeEditor();
    }

    plugin->setParameter (4, 1.0f);
    EXPECT_EQ (plugin->getParamDisplay (4), "ON");
}

// Hosts that never send effEditClose before effClose: the plug-in deletes its open window
// itself, while JUCE's client hands the message loop back to a thread of its own.
TEST (EditorClose, EffCloseWithTheWindowOpenAHundredTimesInARow)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

    ASSERT_TRUE (editorLibrary().isOpen()) << editorLibrary().getError();
    vsthost::X11Window window (752, 645, "KR Olvex editor");
    ASSERT_TRUE (window.isOpen());

    for (int round = 0; round < 100; ++round)
    {
        vsthost::Plugin plugin (editorLibrary());
        ASSERT_TRUE (plugin.isLoaded()) << "round " << round;
        ASSERT_TRUE (plugin.openEditor (window.getWindowId())) << "round " << round;

        for (int i = 0; i < 3; ++i)
        {
            plugin.idle();
            window.pumpEvents();
        }

        // Changes whose repaints are still pending when the host closes.
        plugin.setParameter (8, (float) (round % 2));
        window.resize (752 + round % 7, 645);
        window.pumpEvents();
        plugin.closeLeavingEditorOpen();
        EXPECT_FALSE (plugin.isLoaded());
    }
}

namespace
{
/** Two instances of the plug-in in one process, each with its window in a window of its own. */
struct TwoWindows : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

        ASSERT_TRUE (editorLibrary().isOpen()) << editorLibrary().getError();

        for (int i = 0; i < 2; ++i)
        {
            plugins[i] = std::make_unique<vsthost::Plugin> (editorLibrary());
            ASSERT_TRUE (plugins[i]->isLoaded());
            // The first window is larger, so that its pop-ups show in its screenshots.
            windows[i] = std::make_unique<vsthost::X11Window> (i == 0 ? 1100 : 752, i == 0 ? 700 : 645, "KR Olvex " + std::to_string (i));
            ASSERT_TRUE (windows[i]->isOpen());
            ASSERT_TRUE (windows[i]->hasPointerInput());
            ASSERT_TRUE (plugins[i]->openEditor (windows[i]->getWindowId()));
        }

        ASSERT_TRUE (windows[0]->movePointer (1080, 680));
        idleBoth (200);
    }

    void TearDown() override
    {
        for (int i = 1; i >= 0; --i)
        {
            if (plugins[i] != nullptr)
                plugins[i]->closeEditor();

            plugins[i].reset();
            windows[i].reset();
        }
    }

    /** The host's idle for every open window, as a DAW's GUI thread gives it. */
    void idleBoth (int ms)
    {
        idleBothUntil ([] { return false; }, ms);
    }

    /** The host's idle for every open window until the condition holds; the time-out only
        bounds a failure. */
    bool idleBothUntil (const std::function<bool()>& done, int timeoutMs = 10000)
    {
        return windowdriving::idleUntil (
            *plugins[0], *windows[0], [&] {
                if (plugins[1] != nullptr && windows[1] != nullptr)
                {
                    plugins[1]->idle();
                    windows[1]->pumpEvents();
                }
                return done();
            },
            timeoutMs);
    }

    void closeSecondWindow()
    {
        plugins[1]->closeEditor();
        windows[1].reset();
        idleBoth (100);
    }

    /** A click as a person makes it, on the first window. */
    void clickFirst (int x, int y)
    {
        ASSERT_TRUE (windows[0]->movePointer (x, y));
        idleBoth (60);
        ASSERT_TRUE (windows[0]->pressButton (1));
        idleBoth (60);
        ASSERT_TRUE (windows[0]->releaseButton (1));
        idleBoth (60);
    }

    bool firstShows (const std::function<bool (const Picture&)>& condition, int timeoutMs = 5000)
    {
        const auto path = windowdriving::pathInWorkingFolder ("two-windows.png");
        Picture shot;
        return windowdriving::idleUntil (
            *plugins[0], *windows[0], [&] {
                std::string error;
                return windows[0]->saveScreenshot (path, error, true) && windowdriving::readPng (path, shot) && condition (shot);
            },
            timeoutMs);
    }

    std::unique_ptr<vsthost::Plugin> plugins[2];
    std::unique_ptr<vsthost::X11Window> windows[2];
};

// The main pop-up menu opens below the menu bar's left end.
constexpr int menuButtonX = 12, barY = 12, emptyBarX = 642;

int popUpPixels (const Picture& p, int r, int g, int b) { return p.count (0, 26, 400, 400, r, g, b, 0); }
}

TEST_F (TwoWindows, ClosingOneLeavesTheOthersMenusInItsLook)
{
    closeSecondWindow();

    // The user clicks into the first window and opens its menu.
    clickFirst (emptyBarX, barY);
    clickFirst (menuButtonX, barY);

    EXPECT_TRUE (firstShows ([] (const Picture& p) { return popUpPixels (p, 0x40, 0x40, 0x40) > 5000; }))
        << "the menu is not drawn in the window's own grey";

    Picture shot;
    ASSERT_TRUE (windowdriving::readPng (windowdriving::pathInWorkingFolder ("two-windows.png"), shot));
    EXPECT_EQ (popUpPixels (shot, 0x32, 0x3e, 0x44), 0) << "the framework's own colours";
}

namespace
{
// "Save preset for Olvex 2.0 import...": below the settings panel (430) and a separator.
constexpr int savePresetItemX = 100, savePresetItemY = 478;
const std::string savePresetTitle = "Save preset...";

// How the first window goes after the second window's closing has ended its preset dialog.
enum class FirstGoes
{
    windowClosedLater,             // the host idles a while, then closes the window and the instance
    windowClosedAtOnce,            // before the ended dialog's asynchronous clean-up has run
    instanceClosedWithWindowOpen   // effClose without effEditClose, at once
};

/** The first window on top, where the user works in it. */
struct FirstWindowOnTop : TwoWindows
{
    void SetUp() override
    {
        TwoWindows::SetUp();

        // Both windows sit at the screen's top-left corner: the first is clicked, so it lies on top.
        if (windows[0] != nullptr)
        {
            windows[0]->raise();
            idleBoth (100);
        }
    }

    void openFirstMenu()
    {
        clickFirst (emptyBarX, barY);
        clickFirst (menuButtonX, barY);
        ASSERT_TRUE (firstShows ([] (const Picture& p) { return popUpPixels (p, 0x40, 0x40, 0x40) > 5000; })) << "no menu";
        menuSeen = std::chrono::steady_clock::now();
    }

    /** A menu item chosen with the pointer as a person does: the pointer comes to rest on it,
        and once it shows the highlight the button goes down and up. */
    void clickFirstMenuItem (int x, int y)
    {
        ASSERT_TRUE (windows[0]->movePointer (x, y));
        // The menu's highlight (the window's grey at 60 % brightness) right of the item's text.
        ASSERT_TRUE (firstShows ([y] (const Picture& p) { return p.count (290, y - 8, 50, 17, 0x26, 0x26, 0x26, 3) > 800; })) << "the item shows no highlight";

        // JUCE's menu ignores a release within 250 ms of its window's creation (by its
        // millisecond counter, the monotonic clock this one reads too): the one rule of real time
        // here, the framework's, waited out from the moment this test saw the menu.
        ASSERT_TRUE (idleBothUntil ([this] { return std::chrono::steady_clock::now() >= menuSeen + std::chrono::milliseconds (250); }));
        ASSERT_TRUE (windows[0]->pressButton (1));
        ASSERT_TRUE (windows[0]->releaseButton (1));
    }

    void openFirstPresetDialog()
    {
        openFirstMenu();
        clickFirstMenuItem (savePresetItemX, savePresetItemY);

        ASSERT_TRUE (idleBothUntil ([this] { return windows[0]->showsTopLevelWindow (savePresetTitle); })) << "the preset dialog did not open";
    }

    std::chrono::steady_clock::time_point menuSeen;
};

struct TwoWindowsPresetDialog : FirstWindowOnTop, ::testing::WithParamInterface<FirstGoes>
{
};
}

// JUCE's VST 2 client ends whatever is modal in the process when any window closes, and its
// own file dialog is deleted both by the modal manager and by its chooser: the first window's
// preset dialog, ended by the second window's closing, goes once, whenever the first window and
// its instance close after it (run under the address sanitizer, a second free fails).
TEST_P (TwoWindowsPresetDialog, EndedByAnotherWindowsClosingItIsFreedOnce)
{
    openFirstPresetDialog();

    // The second window closes; JUCE's client puts its editor's deletion off to a timer tick
    // while something is modal, and it is the first window's idle calls that serve that timer.
    plugins[1]->closeEditor();
    windows[1].reset();

    switch (GetParam())
    {
        case FirstGoes::windowClosedLater:
            idleBoth (600);
            plugins[1].reset();
            plugins[0]->closeEditor();
            idleBoth (100);
            EXPECT_FALSE (windows[0]->showsTopLevelWindow (savePresetTitle)) << "the dialog outlived its window";
            plugins[0].reset();
            break;

        case FirstGoes::windowClosedAtOnce:
            plugins[0]->closeEditor();
            plugins[1].reset();
            idleBoth (100);
            EXPECT_FALSE (windows[0]->showsTopLevelWindow (savePresetTitle)) << "the dialog outlived its window";
            plugins[0].reset();
            break;

        case FirstGoes::instanceClosedWithWindowOpen:
            plugins[0]->closeLeavingEditorOpen();
            plugins[1].reset();
            windows[0]->pumpEvents();
            EXPECT_FALSE (windows[0]->showsTopLevelWindow (savePresetTitle)) << "the dialog outlived its instance";
            plugins[0].reset();
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (FirstWindow, TwoWindowsPresetDialog,
                          ::testing::Values (FirstGoes::windowClosedLater, FirstGoes::windowClosedAtOnce,
                                             FirstGoes::instanceClosedWithWindowOpen),
                          [] (const ::testing::TestParamInfo<FirstGoes>& info) -> std::string {
                              switch (info.param)
                              {
                                  case FirstGoes::windowClosedLater: return "WindowClosedLater";
                                  case FirstGoes::windowClosedAtOnce: return "WindowClosedAtOnce";
                                  case FirstGoes::instanceClosedWithWindowOpen: return "InstanceClosedWithWindowOpen";
                              }
                              return "Unknown";
                          });

namespace
{
enum class PopUp
{
    menu,
    presetDialog,
    resetBox
};

const std::string resetBoxTitle = "Limiter will load default settings";
// The RESET button, in the switch column at the window's right edge.
constexpr int resetButtonX = 701, resetButtonY = 587;

struct TwoWindowsPopUp : FirstWindowOnTop, ::testing::WithParamInterface<PopUp>
{
};

bool menuShows (const Picture& p) { return popUpPixels (p, 0x40, 0x40, 0x40) > 5000; }
}

// Another window's closing leaves the first window's menu, preset dialog and RESET box open,
// and they go on answering the user.
TEST_P (TwoWindowsPopUp, AnotherWindowsClosingLeavesItOpenAndWorking)
{
    const auto popUp = GetParam();

    switch (popUp)
    {
        case PopUp::menu: openFirstMenu(); break;
        case PopUp::presetDialog: openFirstPresetDialog(); break;
        case PopUp::resetBox:
            clickFirst (resetButtonX, resetButtonY);
            ASSERT_TRUE (windowdriving::idleUntil (*plugins[0], *windows[0], [this] { return windows[0]->showsTopLevelWindow (resetBoxTitle); }));
            break;
    }

    closeSecondWindow();
    idleBoth (600);

    switch (popUp)
    {
        case PopUp::menu:
            // Still there, and its items still answer: the preset item opens the dialog.
            ASSERT_TRUE (firstShows (menuShows)) << "the menu closed with the other window";
            clickFirstMenuItem (savePresetItemX, savePresetItemY);
            EXPECT_TRUE (idleBothUntil ([this] { return windows[0]->showsTopLevelWindow (savePresetTitle); }));
            break;
        case PopUp::presetDialog:
            ASSERT_TRUE (windows[0]->showsTopLevelWindow (savePresetTitle)) << "the dialog closed with the other window";
            ASSERT_TRUE (windows[0]->typeKey ("Escape"));
            EXPECT_TRUE (windowdriving::idleUntil (*plugins[0], *windows[0], [this] { return ! windows[0]->showsTopLevelWindow (savePresetTitle); }))
                << "the dialog no longer takes its keys";
            break;
        case PopUp::resetBox:
            ASSERT_TRUE (windows[0]->showsTopLevelWindow (resetBoxTitle)) << "the box closed with the other window";
            ASSERT_TRUE (windows[0]->typeKey ("Escape"));
            EXPECT_TRUE (windowdriving::idleUntil (*plugins[0], *windows[0], [this] { return ! windows[0]->showsTopLevelWindow (resetBoxTitle); }))
                << "the box no longer takes its keys";
            break;
    }
}

INSTANTIATE_TEST_SUITE_P (FirstWindow, TwoWindowsPopUp, ::testing::Values (PopUp::menu, PopUp::presetDialog, PopUp::resetBox),
                          [] (const ::testing::TestParamInfo<PopUp>& info) -> std::string {
                              switch (info.param)
                              {
                                  case PopUp::menu: return "Menu";
                                  case PopUp::presetDialog: return "PresetDialog";
                                  case PopUp::resetBox: return "ResetBox";
                              }
                              return "Unknown";
                          });

// A box is its own window's: with the first window's RESET box open, the user clicks into the
// second instance's host window (its window manager gives that window the focus) and types
// over the second plug-in window. The keys are the second host's, and the box stays as it is.
TEST_F (FirstWindowOnTop, KeysTypedIntoAnotherHostWindowPassTheOtherWindowsBox)
{
    // The second window below and right of the first, partly clear of it.
    windows[1]->moveTo (600, 380);
    windows[0]->raise();

    plugins[0]->setParameter (2, 0.3f);   // a reset takes OUTPUT back to 0.75
    plugins[0]->settle();

    ASSERT_TRUE (windows[0]->click (resetButtonX, resetButtonY));
    const auto boxShown = [this] { return windows[0]->showsTopLevelWindow (resetBoxTitle); };
    ASSERT_TRUE (idleBothUntil (boxShown)) << "no RESET box";

    windows[1]->takeFocus();
    ASSERT_TRUE (windows[1]->movePointer (600, 500));   // over the second plug-in window, clear of the first
    windows[1]->clearReceivedKeys();

    for (const char* key : { "space", "Return" })
        ASSERT_TRUE (windows[1]->typeKey (key));

    // Each key goes to one window: either the second host's has them all, or they went through
    // the second plug-in window to the box (which space or Return answers, closing it).
    const auto allKeys = [this] { return windows[1]->keysReceived().size() >= 4; };
    EXPECT_TRUE (idleBothUntil ([&] { return allKeys() || ! boxShown(); }));
    EXPECT_TRUE (allKeys()) << "the second host's window got " << windows[1]->keysReceived().size() << " key events";
    plugins[0]->settle();
    EXPECT_EQ (plugins[0]->getParameter (2), 0.3f) << "the keys answered the first window's box";
    EXPECT_TRUE (boxShown()) << "the keys closed the first window's box";
}

namespace
{
// Places in a plug-in window (752 x 645, snapshot bar closed).
constexpr int engageX = 701, engageY = 63, inputX = 65, inputY = 325;

using windowdriving::hasEvent;
using E = vsthost::HostEvent;

/** Two host windows as a user lays them out: the first low on the left, the second high on the
    right, so that the box the first one centres on its switch column leaves the second's
    controls clear. */
struct SideBySide : TwoWindows
{
    void SetUp() override
    {
        TwoWindows::SetUp();

        if (IsSkipped() || HasFatalFailure())
            return;

        windows[0]->resize (752, 645);
        windows[0]->moveTo (0, 379);
        windows[1]->moveTo (528, 0);
        idleBoth (100);

        for (auto& p : plugins)
        {
            p->setParameter (2, 0.3f);   // a reset takes OUTPUT back to 0.75
            p->settle();
        }
    }

    std::vector<vsthost::X11Window::ScreenRect> resetBoxes() const { return windows[0]->topLevelWindows (resetBoxTitle); }

    /** Whose a RESET box is: each centres on its window's switch column, the first's far lower. */
    static int windowOfBox (const vsthost::X11Window::ScreenRect& box) { return box.y + box.height / 2 > 525 ? 0 : 1; }

    bool resetBoxHasFocus (int i) const
    {
        return windows[0]->focusedTopLevelTitle() == resetBoxTitle && windowOfBox (windows[0]->focusedTopLevelBounds()) == i;
    }

    /** Window i's RESET box, opened with a click: up, with the keyboard focus. */
    void openResetBox (int i)
    {
        const auto before = resetBoxes().size();
        ASSERT_TRUE (windows[(size_t) i]->click (resetButtonX, resetButtonY));
        ASSERT_TRUE (idleBothUntil ([&] { return resetBoxes().size() == before + 1 && resetBoxHasFocus (i); }))
            << "no RESET box with the keyboard focus in window " << i;
    }

    bool secondShows (const std::function<bool (const Picture&)>& condition)
    {
        const auto path = windowdriving::pathInWorkingFolder ("side-by-side.png");
        Picture shot;
        return idleBothUntil ([&] {
            std::string error;
            return windows[1]->saveScreenshot (path, error, true) && windowdriving::readPng (path, shot) && condition (shot);
        });
    }

    /** Keys typed with the pointer over the second plug-in window: its host's window has each
        one down and up. */
    bool secondHostReceives (std::initializer_list<const char*> keys)
    {
        if (! windows[1]->movePointer (300, 500))
            return false;

        windows[1]->clearReceivedKeys();

        for (auto* key : keys)
            if (! windows[1]->typeKey (key))
                return false;

        return idleBothUntil ([&] { return windows[1]->keysReceived().size() >= 2 * keys.size(); })
            && windows[1]->keysReceived().size() == 2 * keys.size();
    }

    std::string focusOwner() const { return "the focus lies with \"" + windows[0]->focusedTopLevelTitle() + "\""; }
};
}

// A box blocks its own window only. With the first window's RESET box open, the second window
// works with pointer and keys as if it were alone: ENGAGE, INPUT, its menu, its own RESET box;
// nothing of it raises or focuses the first window's box, and keys typed over it are its host's.
// Afterwards the first box still answers for its own instance.
TEST_F (SideBySide, AnotherWindowsResetBoxLeavesThisWindowWorking)
{
    openResetBox (0);

    // ENGAGE: one gesture, and the focus goes to the second host's window, not to the box.
    const auto engaged = plugins[1]->getParameter (0);
    plugins[1]->clearEvents();
    ASSERT_TRUE (windows[1]->click (engageX, engageY));
    EXPECT_TRUE (idleBothUntil ([&] { return hasEvent (plugins[1]->events(), E::endEdit, 0); })) << "ENGAGE did nothing";
    EXPECT_NE (plugins[1]->getParameter (0), engaged);
    EXPECT_TRUE (idleBothUntil ([&] { return windows[1]->hasFocus(); })) << focusOwner();

    // A drag on INPUT gives values.
    plugins[1]->clearEvents();
    ASSERT_TRUE (windowdriving::drag (*plugins[1], *windows[1], inputX, inputY, inputX, inputY - 25, 5));
    EXPECT_TRUE (idleBothUntil ([&] { return hasEvent (plugins[1]->events(), E::endEdit, 1); })) << "INPUT did not move";
    EXPECT_TRUE (hasEvent (plugins[1]->events(), E::automate, 1));

    // The menu opens and closes with Escape; the keys are the second window's again afterwards.
    ASSERT_TRUE (windows[1]->click (menuButtonX, barY));
    EXPECT_TRUE (secondShows (menuShows)) << "the menu did not open";
    ASSERT_TRUE (windows[1]->typeKey ("Escape"));
    EXPECT_TRUE (secondShows ([] (const Picture& p) { return ! menuShows (p); })) << "Escape did not close the menu";
    EXPECT_TRUE (idleBothUntil ([&] { return windows[1]->hasFocus(); })) << focusOwner();

    EXPECT_TRUE (secondHostReceives ({ "space", "a", "Return" })) << "the second host's window got "
                                                                   << windows[1]->keysReceived().size() << " key events";

    // Its own RESET box answers for its own instance, with the other box still open.
    openResetBox (1);
    ASSERT_TRUE (windows[1]->typeKey ("Tab"));
    ASSERT_TRUE (windows[1]->typeKey ("Return"));
    EXPECT_TRUE (idleBothUntil ([&] { return resetBoxes().size() == 1; })) << "the second box did not close";
    EXPECT_TRUE (idleBothUntil ([&] { return plugins[1]->getParameter (2) == 0.75f; })) << "the second instance was not reset";
    EXPECT_TRUE (idleBothUntil ([&] { return windows[0]->focusedTopLevelTitle() != resetBoxTitle; })) << focusOwner();
    EXPECT_TRUE (windows[1]->hasFocus()) << focusOwner();

    plugins[0]->settle();
    EXPECT_EQ (plugins[0]->getParameter (2), 0.3f) << "the first instance was reset";
    ASSERT_EQ (resetBoxes().size(), 1u) << "the first window's box closed";

    // The first box takes the keys again after a click on it, and answers for its instance.
    const auto box = resetBoxes().front();
    ASSERT_TRUE (windows[0]->click (box.x + 10, box.y - 379 + 10));
    ASSERT_TRUE (idleBothUntil ([&] { return resetBoxHasFocus (0); })) << focusOwner();
    ASSERT_TRUE (windows[0]->typeKey ("Tab"));
    ASSERT_TRUE (windows[0]->typeKey ("Return"));
    EXPECT_TRUE (idleBothUntil ([&] { return resetBoxes().empty(); })) << "the first box did not close";
    EXPECT_TRUE (idleBothUntil ([&] { return plugins[0]->getParameter (2) == 0.75f; })) << "the first instance was not reset";
}

// Each window's RESET box opened at once answers for its own instance; input to the first
// window's body raises its own box, not the other window's, which stays open meanwhile.
TEST_F (SideBySide, BothWindowsWithTheirResetBoxesOpenEachAnswersForItsOwn)
{
    openResetBox (0);
    openResetBox (1);

    // A drag on the first window's INPUT is blocked by its own box, which takes the keys.
    const auto input = plugins[0]->getParameter (1);
    ASSERT_TRUE (windowdriving::drag (*plugins[0], *windows[0], inputX, inputY, inputX, inputY - 25, 5));
    ASSERT_TRUE (idleBothUntil ([&] { return resetBoxHasFocus (0); })) << focusOwner();
    ASSERT_TRUE (windows[0]->typeKey ("Escape"));
    EXPECT_TRUE (idleBothUntil ([&] { return resetBoxes().size() == 1; })) << "Escape closed no box";
    plugins[0]->settle();
    plugins[1]->settle();
    EXPECT_EQ (plugins[0]->getParameter (1), input) << "the blocked drag reached INPUT";
    EXPECT_EQ (plugins[0]->getParameter (2), 0.3f);
    EXPECT_EQ (plugins[1]->getParameter (2), 0.3f);

    // The box left is the second window's: a click on it and Tab, Return reset that instance.
    const auto box = resetBoxes().front();
    ASSERT_EQ (windowOfBox (box), 1) << "the first window's box is the one left";
    ASSERT_TRUE (windows[1]->click (box.x - 528 + 10, box.y + 10));
    ASSERT_TRUE (idleBothUntil ([&] { return resetBoxHasFocus (1); })) << focusOwner();
    ASSERT_TRUE (windows[1]->typeKey ("Tab"));
    ASSERT_TRUE (windows[1]->typeKey ("Return"));
    EXPECT_TRUE (idleBothUntil ([&] { return resetBoxes().empty(); })) << "the second box did not close";
    EXPECT_TRUE (idleBothUntil ([&] { return plugins[1]->getParameter (2) == 0.75f; })) << "the second instance was not reset";
    plugins[0]->settle();
    EXPECT_EQ (plugins[0]->getParameter (2), 0.3f);
}

// A settings list opened in the second window belongs to it, though the first window's RESET
// box is open beside it: the list takes its keys, and the second host's window has the focus
// and the keys once it has closed. A tap on the list's box also closes the menu that held it,
// so the list stands alone above the other window's box.
TEST_F (SideBySide, AListOpenedBesideAnotherWindowsBoxIsItsOwnWindows)
{
    openResetBox (0);

    const auto modeValue = [this] {
        const auto chunk = plugins[1]->getChunk();
        const auto at = windowdriving::settingIntOffset (chunk, "K METER MODE");
        return at == chunk.size() ? -1 : (int) chunk[at];
    };
    const int start = modeValue();
    ASSERT_GE (start, 0);
    ASSERT_LT (start, 2);

    // The list's rows: 16 pixels each below its box; the shown one has the menus' darker grey.
    constexpr int listX = 265, boxY = 254;
    const auto highlighted = [] (const Picture& p, int row) { return p.count (300, boxY + 20 + 16 * row - 4, 40, 8, 0x26, 0x26, 0x26, 3) > 250; };

    ASSERT_TRUE (windows[1]->click (menuButtonX, barY));
    ASSERT_TRUE (secondShows (menuShows)) << "the menu did not open";
    // JUCE's menus take a release as a choice only from 250 ms after they opened.
    const auto releasesCount = std::chrono::steady_clock::now() + std::chrono::milliseconds (300);
    idleBothUntil ([&] { return std::chrono::steady_clock::now() > releasesCount; });

    ASSERT_TRUE (windows[1]->click (listX, boxY));
    // The menu's items below the settings panel, which the list does not reach, are gone.
    ASSERT_TRUE (secondShows ([&] (const Picture& p) { return p.count (0, 455, 180, 70, 0x40, 0x40, 0x40, 0) < 5000; })) << "the tap left the menu open";
    ASSERT_TRUE (secondShows ([&] (const Picture& p) { return highlighted (p, start); })) << "no list showing its current item";

    windows[1]->clearReceivedKeys();
    ASSERT_TRUE (windows[1]->typeKey ("Down"));
    ASSERT_TRUE (secondShows ([&] (const Picture& p) { return highlighted (p, start + 1); }))
        << "Down did not move the highlight; the focus lies with \"" << windows[1]->focusedTopLevelTitle() << "\"";
    ASSERT_TRUE (windows[1]->typeKey ("Return"));
    EXPECT_TRUE (idleBothUntil ([&] { return modeValue() == start + 1; })) << "K METER MODE is " << modeValue();
    EXPECT_TRUE (windows[1]->keysReceived().empty()) << "the list's keys reached the second host's window";

    EXPECT_TRUE (idleBothUntil ([&] { return windows[1]->hasFocus(); })) << focusOwner();
    EXPECT_TRUE (secondHostReceives ({ "space", "a" })) << "the second host's window got " << windows[1]->keysReceived().size()
                                                      << " key events";
    EXPECT_EQ (resetBoxes().size(), 1u) << "the first window's box closed";
}

namespace
{
constexpr int outputX = 521 + 64, outputY = 276 + 49;   // OUTPUT slider's centre

/** Two windows side by side, with a folder of the test's own for presets (its path is typed
    into the dialogs: lower-case letters, digits and slashes only, the keys typed without Shift). */
struct SideBySidePresets : SideBySide
{
    void SetUp() override
    {
        folder = "/tmp/krmodal" + std::to_string (getpid());
        std::filesystem::remove_all (folder);
        ASSERT_TRUE (std::filesystem::create_directory (folder));

        // The dialogs open in the user's desktop folder, else the home folder: here, this one.
        if (const char* home = std::getenv ("HOME"))
            userHome = home;

        setenv ("HOME", folder.c_str(), 1);
        SideBySide::SetUp();
    }

    void TearDown() override
    {
        SideBySide::TearDown();
        setenv ("HOME", userHome.c_str(), 1);
        std::filesystem::remove_all (folder);
    }

    std::vector<vsthost::X11Window::ScreenRect> saveDialogs() const { return windows[0]->topLevelWindows (savePresetTitle); }

    /** Window i's Save dialog, chosen in its menu with the keys: up, with the keyboard focus. */
    void openSaveDialog (int i)
    {
        const auto before = saveDialogs().size();
        ASSERT_TRUE (windows[(size_t) i]->click (menuButtonX, barY));
        ASSERT_TRUE (idleBothUntil ([this] { return windows[0]->focusedTopLevelTitle() == "menu"; })) << "no menu with the keys";

        // Down, Down: past the settings panel to "Save preset for Olvex 2.0 import...".
        for (auto* key : { "Down", "Down", "Return" })
            ASSERT_TRUE (windows[0]->typeKey (key));

        ASSERT_TRUE (idleBothUntil ([&] { return saveDialogs().size() == before + 1 && windows[0]->focusedTopLevelTitle() == savePresetTitle; }))
            << "no Save dialog with the keyboard focus; " << focusOwner();
    }

    void typeText (const std::string& text)
    {
        for (char c : text)
            ASSERT_TRUE (windows[0]->typeKey (c == '/' ? std::string ("slash") : std::string (1, c))) << c;
    }

    /** Into the dialog with the keys: the folder, then the name, each with Return. */
    void saveAs (const std::string& name)
    {
        typeText (folder + "/");
        ASSERT_TRUE (windows[0]->typeKey ("Return"));
        typeText (name);
        ASSERT_TRUE (windows[0]->typeKey ("Return"));
    }

    /** The preset file holds the instance's state chunk. */
    bool holdsStateOf (const std::string& name, int i)
    {
        std::ifstream in (folder + "/" + name + ".krrp", std::ios::binary);
        const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        return ! bytes.empty() && bytes == plugins[(size_t) i]->getChunk();
    }

    std::string folder, userHome;
};
}

// A preset dialog blocks its own window only. With the first window's Save dialog open, the
// second window works with pointer and keys: ENGAGE, a drag, keys typed over it (its host's,
// never the dialog's: a name and Return there saved the first instance's preset), its own
// Save dialog. Each dialog saves its own instance's preset.
TEST_F (SideBySidePresets, AnotherWindowsSaveDialogLeavesThisWindowWorking)
{
    plugins[1]->setParameter (2, 0.6f);   // the two instances' presets differ
    plugins[1]->settle();

    openSaveDialog (0);
    ASSERT_FALSE (saveDialogs().empty());
    const auto dialog = saveDialogs().front();
    ASSERT_TRUE (dialog.x + dialog.width < 528 + outputX && dialog.y + dialog.height > 0) << "the dialog covers the second window's OUTPUT";

    const auto engaged = plugins[1]->getParameter (0);
    plugins[1]->clearEvents();
    ASSERT_TRUE (windows[1]->click (engageX, engageY));
    EXPECT_TRUE (idleBothUntil ([&] { return hasEvent (plugins[1]->events(), E::endEdit, 0); })) << "ENGAGE did nothing";
    EXPECT_NE (plugins[1]->getParameter (0), engaged);
    EXPECT_TRUE (idleBothUntil ([&] { return windows[1]->hasFocus(); })) << focusOwner();

    plugins[1]->clearEvents();
    ASSERT_TRUE (windowdriving::drag (*plugins[1], *windows[1], outputX, outputY, outputX, outputY - 25, 5));
    EXPECT_TRUE (idleBothUntil ([&] { return hasEvent (plugins[1]->events(), E::endEdit, 2); })) << "OUTPUT did not move";

    // A name and Return typed over the second window: its host's keys; the dialog stays open.
    ASSERT_TRUE (windows[1]->movePointer (700, 30));
    windows[1]->clearReceivedKeys();
    typeText ("x");
    ASSERT_TRUE (windows[0]->typeKey ("Return"));
    EXPECT_TRUE (idleBothUntil ([&] { return windows[1]->keysReceived().size() >= 4; }))
        << "the second host's window got " << windows[1]->keysReceived().size() << " key events";
    idleBoth (100);
    EXPECT_EQ (saveDialogs().size(), 1u) << "the keys answered the first window's dialog";
    EXPECT_FALSE (std::filesystem::exists (folder + "/x.krrp")) << "the first instance's preset was saved";

    // Both dialogs open at once, each saving its own instance's preset.
    openSaveDialog (1);
    saveAs ("bee");
    EXPECT_TRUE (idleBothUntil ([&] { return saveDialogs().size() == 1 && std::filesystem::exists (folder + "/bee.krrp"); }))
        << "the second dialog saved nothing";
    EXPECT_TRUE (holdsStateOf ("bee", 1)) << "not the second instance's preset";
    EXPECT_TRUE (idleBothUntil ([&] { return windows[0]->focusedTopLevelTitle() != savePresetTitle; })) << focusOwner();

    // The first dialog takes the keys again after a click on its frame.
    ASSERT_TRUE (windows[0]->click (dialog.x + 3, dialog.y - 379 + 3));
    ASSERT_TRUE (idleBothUntil ([&] { return windows[0]->focusedTopLevelTitle() == savePresetTitle; })) << focusOwner();
    saveAs ("ay");
    EXPECT_TRUE (idleBothUntil ([&] { return saveDialogs().empty() && std::filesystem::exists (folder + "/ay.krrp"); }))
        << "the first dialog saved nothing";
    EXPECT_TRUE (holdsStateOf ("ay", 0)) << "not the first instance's preset";
}
