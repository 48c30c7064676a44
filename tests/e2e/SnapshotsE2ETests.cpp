// Snapshot recall as the host sees it: the built plug-in, loaded by the project's VST 2 test host.

#include <gtest/gtest.h>
#include "SnapshotRecall.h"
#include "VstHost.h"

#include <string>

namespace
{
using snapshotrecall::distinctValue;
using snapshotrecall::recalledCount;
using snapshotrecall::recallEnded;
using snapshotrecall::snapshotsIndex;

vsthost::Library& snapshotLibrary()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

struct SnapshotsHost : ::testing::Test
{
    void SetUp() override
    {
        ASSERT_TRUE (snapshotLibrary().isOpen()) << snapshotLibrary().getError();
        plugin = std::make_unique<vsthost::Plugin> (snapshotLibrary());
        ASSERT_TRUE (plugin->isLoaded());
    }

    void TearDown() override { plugin.reset(); }

    /** Selects snapshot n as host automation does; true once the recall has reached the host. */
    bool select (int n)
    {
        plugin->clearEvents();
        plugin->setParameter (snapshotsIndex, (float) n / 31.0f);
        plugin->settle();
        return recallEnded (plugin->events());
    }

    std::unique_ptr<vsthost::Plugin> plugin;
};
}

TEST_F (SnapshotsHost, EverySnapshotIsRecalledFromTheHostsValueInsideGestures)
{
    // Fill: each snapshot gets its own values while it is selected.
    for (int n = 0; n < 32; ++n)
    {
        if (n > 0)
        {
            ASSERT_TRUE (select (n)) << "no recall of snapshot " << n;
        }

        for (int i = 0; i < recalledCount; ++i)
            plugin->setParameter (i, distinctValue (n, i));
    }

    // Recall, in an order where every step names another snapshot.
    for (int step = 0; step < 32; ++step)
    {
        const int n = (step * 5 + 1) % 32;
        ASSERT_TRUE (select (n)) << "no recall of snapshot " << n;
        plugin->settle();   // nothing more may follow

        const auto events = plugin->takeEvents();
        ASSERT_EQ (events.size(), (size_t) recalledCount * 3) << "snapshot " << n;

        for (int i = 0; i < recalledCount; ++i)
        {
            const auto& begin = events[(size_t) i * 3];
            const auto& automate = events[(size_t) i * 3 + 1];
            const auto& end = events[(size_t) i * 3 + 2];

            EXPECT_EQ (begin.kind, vsthost::HostEvent::beginEdit);
            EXPECT_EQ (begin.index, i);
            EXPECT_EQ (automate.kind, vsthost::HostEvent::automate);
            EXPECT_EQ (automate.index, i);
            EXPECT_EQ (automate.value, distinctValue (n, i)) << "snapshot " << n << " parameter " << i;
            EXPECT_EQ (end.kind, vsthost::HostEvent::endEdit);
            EXPECT_EQ (end.index, i);
            EXPECT_EQ (plugin->getParameter (i), distinctValue (n, i));
        }

        EXPECT_EQ (plugin->getParamDisplay (snapshotsIndex), std::to_string (n + 1));
    }
}

// The tests that check that nothing follows rely on this: once the host has run the plug-in's
// pending messages and one block, a recall that a selection posted has reached it, with no wait.
TEST_F (SnapshotsHost, ARecallHasReachedTheHostOnceThePendingMessagesAndABlockHaveRun)
{
    for (int n : { 5, 9, 5, 0, 31 })
    {
        plugin->clearEvents();
        plugin->setParameter (snapshotsIndex, (float) n / 31.0f);
        plugin->settle();
        EXPECT_TRUE (recallEnded (plugin->events())) << "snapshot " << n;
    }
}

TEST_F (SnapshotsHost, AValueNamingTheCurrentSnapshotRecallsNothing)
{
    ASSERT_TRUE (select (3));

    plugin->clearEvents();
    plugin->setParameter (snapshotsIndex, 3.5f / 31.0f);
    plugin->settle();

    EXPECT_TRUE (plugin->events().empty());
    EXPECT_EQ (plugin->getParamDisplay (snapshotsIndex), "4");
}

TEST_F (SnapshotsHost, ARecallSendsEveryValueEvenWhenNothingChanges)
{
    // Snapshots 0 and 9 both hold the defaults: the host still hears all eighteen.
    ASSERT_TRUE (select (9));
    const auto events = plugin->takeEvents();
    EXPECT_EQ (events.size(), (size_t) recalledCount * 3);
}

TEST (SnapshotsHostInstances, EachInstanceKeepsItsOwnSnapshots)
{
    ASSERT_TRUE (snapshotLibrary().isOpen()) << snapshotLibrary().getError();
    vsthost::Plugin a (snapshotLibrary()), b (snapshotLibrary());
    ASSERT_TRUE (a.isLoaded() && b.isLoaded());

    a.setParameter (1, 0.25f);
    b.setParameter (1, 0.75f);
    a.setParameter (snapshotsIndex, 1.0f / 31.0f);
    b.setParameter (snapshotsIndex, 1.0f / 31.0f);
    ASSERT_TRUE (a.waitForEvents (recallEnded, 5000));
    ASSERT_TRUE (b.waitForEvents (recallEnded, 5000));

    a.clearEvents();
    b.clearEvents();
    a.setParameter (snapshotsIndex, 0.0f);
    b.setParameter (snapshotsIndex, 0.0f);
    ASSERT_TRUE (a.waitForEvents (recallEnded, 5000));
    ASSERT_TRUE (b.waitForEvents (recallEnded, 5000));

    EXPECT_EQ (a.getParameter (1), 0.25f);
    EXPECT_EQ (b.getParameter (1), 0.75f);
}
