#include <gtest/gtest.h>
#include <kr_gui/kr_gui.h>
#include "support/MessagePump.h"

namespace
{
/** A plug-in window with one control, and a box of its own when asked. */
struct Window
{
    Window()
    {
        top.setSize (200, 100);
        control.setBounds (0, 0, 50, 50);
        top.addAndMakeVisible (control);
        top.setVisible (true);
    }

    void openBox()
    {
        box = std::make_unique<KrWindowModal<juce::Component>> (&top);
        box->addAndMakeVisible (boxButton);
        box->enterModalState (false);
    }

    juce::Component top, control, boxButton;
    std::unique_ptr<KrWindowModal<juce::Component>> box;
};
}

// JUCE asks only the front modal component; each window's box answers for its own window and
// lets the other window's components through unless that window has a box of its own.
TEST (KrWindowModal, BlocksOnlyTheWindowsThatHaveABoxOfTheirOwn)
{
    Window a, b;

    EXPECT_FALSE (a.control.isCurrentlyBlockedByAnotherModalComponent());

    a.openBox();
    EXPECT_TRUE (a.control.isCurrentlyBlockedByAnotherModalComponent()) << "its own window";
    EXPECT_FALSE (a.boxButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (b.control.isCurrentlyBlockedByAnotherModalComponent()) << "another window";
    EXPECT_EQ (KrWindowModalRules::windowOf (&a.boxButton), &a.top);
    EXPECT_EQ (KrWindowModalRules::windowOf (&b.control), &b.top);

    // The second window's box is in front now: each window is blocked by its own box only.
    b.openBox();
    ASSERT_TRUE (b.box->isCurrentlyModal (true));
    EXPECT_TRUE (a.control.isCurrentlyBlockedByAnotherModalComponent()) << "behind its own box";
    EXPECT_TRUE (b.control.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (a.boxButton.isCurrentlyBlockedByAnotherModalComponent()) << "the box behind still answers";
    EXPECT_FALSE (b.boxButton.isCurrentlyBlockedByAnotherModalComponent());

    // The framework's own modal components (a menu) still block everything else, as in JUCE.
    juce::Component menu;
    menu.enterModalState (false);
    EXPECT_TRUE (a.boxButton.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_TRUE (b.control.isCurrentlyBlockedByAnotherModalComponent());
    menu.exitModalState (0);

    b.box->exitModalState (0);
    EXPECT_TRUE (a.control.isCurrentlyBlockedByAnotherModalComponent());
    EXPECT_FALSE (b.control.isCurrentlyBlockedByAnotherModalComponent()) << "its box has closed";

    a.box->exitModalState (0);
    krtest::pumpPending();
    EXPECT_FALSE (a.control.isCurrentlyBlockedByAnotherModalComponent());
}
