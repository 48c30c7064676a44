#pragma once

#include <gtest/gtest.h>
#include "hardware/HidBridge.h"
#include "hardware/tests/HidBridgeTestAccess.h"
#include "hardware/HidManager.h"
#include "hardware/tests/HidManagerTestAccess.h"
#include "hardware/sim/SimulatedOlvexUnits.h"
#include "hardware/tests/DefaultAnswer.h"
#include "plugin/PluginInstance.h"
#include "plugin/tests/PluginInstanceTestAccess.h"
#include "support/ManualClock.h"
#include "support/MessagePump.h"

namespace linktest
{
using Unit = OlvexSimulatedUnits::Unit;
using Frame = Unit::Frame;

/** Takes the commands an instance sends, as an open editor's menu bar would. */
struct CommandRecorder : CommandListener
{
    bool commandListenerCallback (KrCommand* command) override
    {
        if (command->id == Ids::krOlvex::showDeviceSelector)
        {
            ++selectorRequests;
            return true;
        }

        return false;
    }

    int selectorRequests = 0;
};

/** The instances' process-wide unit manager on simulated units that the test attaches, one
    main or meter frame at a time unless a test starts their own rates. Timed behaviour (connect
    attempts, repeats, gesture ends) follows a manual clock that only the test moves.

    Instances are made as a host makes them: nothing is taken early. An instance takes the
    manager at its first connect attempt or when a window asks for the units; attaching a unit
    makes the manager first if no instance has (as the units' side, which holds it until the
    end of the test), and units put in unitsAtCreation are attached the moment it is made. */
class SimulatedUnitsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OlvexHidManager::setPlatformFactory ([this] {
            auto p = std::make_unique<OlvexSimulatedUnits::Platform>();
            platform = p.get();

            for (auto& unit : unitsAtCreation)
                p->attach (unit);

            return p;
        });
    }

    void TearDown() override
    {
        for (int i = (int) instances.size(); --i >= 0;)
            deleteInstance (i);

        OlvexHidManager::releaseUser (unitsSide);
        unitsSide = nullptr;
        OlvexHidManager::setPlatformFactory ({});
        platform = nullptr;
    }

    struct Instance
    {
        std::unique_ptr<OlvexPluginInstance> plugin;
        std::unique_ptr<CommandRecorder> commands;
    };

    OlvexPluginInstance& newInstance (int storedNumber = 0)
    {
        Instance i;
        i.plugin = std::make_unique<OlvexPluginInstance>();
        i.commands = std::make_unique<CommandRecorder>();
        i.plugin->addCommandListener (i.commands.get());

        if (storedNumber != 0)
            PluginInstanceTestAccess::params (*i.plugin).setNonAutomatableParamValue (nullptr, ParamData::connectedDevSn, juce::var (storedNumber));

        instances.push_back (std::move (i));
        return *instances.back().plugin;
    }

    void deleteInstance (int i)
    {
        auto& in = instances[(size_t) i];

        if (in.plugin != nullptr)
        {
            in.plugin->removeCommandListener (in.commands.get());
            in.plugin.reset();
        }
    }

    int selectorRequests (int i) const { return instances[(size_t) i].commands->selectorRequests; }

    /** A unit that sends only what the test tells it to send. */
    std::shared_ptr<Unit> quietUnit (int number)
    {
        auto unit = OlvexSimulatedUnits::makeUnit (number);
        unit->setMainFramePeriodMs (0);
        unit->setMeterFramePeriodMs (0);
        return unit;
    }

    /** The units' platform: the manager's, made now if nobody has taken it yet. */
    OlvexSimulatedUnits::Platform& unitsPlatform()
    {
        if (platform == nullptr && unitsSide == nullptr)
            unitsSide = OlvexHidManager::addUser();

        return *platform;
    }

    /** Attaches the unit and lets the probe read its number. */
    void attachProbed (const std::shared_ptr<Unit>& unit)
    {
        unitsPlatform();
        ASSERT_NE (platform, nullptr);
        const auto opens = unit->getOpenCount();
        platform->attach (unit);
        ASSERT_TRUE (krtest::pumpUntil ([&] { return unit->isOpen() && unit->getOpenCount() > opens; }));
        ASSERT_TRUE (unit->sendMainFrame());
        ASSERT_TRUE (krtest::pumpUntil ([&] { return ! unit->isOpen() && isListedFree (unit); }));
    }

    static bool isListedFree (const std::shared_ptr<Unit>& unit)
    {
        auto* manager = HidManagerTestAccess::getInstance();

        if (manager == nullptr)
            return false;

        const auto frame = unit->getMainFrame();
        const int number = (frame[1] << 8) | frame[2];
        const auto list = manager->getConnectionList();
        return std::any_of (list->begin(), list->end(), [&] (auto* row) {
            return row->id == number && row->status == OlvexHidManager::ConnectionStatus::free;
        });
    }

    static bool isConnected (OlvexPluginInstance& p)
    {
        return (bool) PluginInstanceTestAccess::params (p).getNonAutomatableParamValue (ParamData::isConnected);
    }

    /** The clock moves on by a connect interval and the instance's timer makes its attempt. */
    void tick (OlvexPluginInstance& p)
    {
        clock.advance (PluginInstanceTestAccess::connectTimerMs);
        PluginInstanceTestAccess::timerCallback (p);
    }

    /** Claims and opens: a direct tick, or when fast is false the instance's own timer once the
        clock has moved on by its interval. */
    void waitForLink (OlvexPluginInstance& p, const std::shared_ptr<Unit>& unit, bool fast = true)
    {
        if (fast)
            tick (p);
        else
            clock.advance (PluginInstanceTestAccess::connectTimerMs);

        ASSERT_TRUE (krtest::pumpUntil ([&] { return p.hidBridge != nullptr && unit->isOpen() && isConnected (p); }));
    }

    /** Waits until every report sent so far has been read, handled and answered on the HID
        thread, then delivers what that handed to the message thread. */
    void settle()
    {
        ASSERT_NE (platform, nullptr);
        const auto target = platform->getSlicesDone() + 2;
        ASSERT_TRUE (krtest::pumpUntil ([&] { return platform->getSlicesDone() >= target; }));
        krtest::pumpPending();
    }

    /** Sends one main frame and waits until the unit's bridge has handled it: the number of
        answers it got. */
    int sendMain (const std::shared_ptr<Unit>& unit)
    {
        const auto before = unit->getNumOutputReports();
        EXPECT_TRUE (unit->sendMainFrame());
        settle();
        return unit->getNumOutputReports() - before;
    }

    /** Links the instance and takes it through the first two main frames into normal running. */
    void linkAndRun (OlvexPluginInstance& p, const std::shared_ptr<Unit>& unit)
    {
        waitForLink (p, unit);
        ASSERT_EQ (sendMain (unit), 0);
        ASSERT_EQ (sendMain (unit), 1);
        ASSERT_EQ (sendMain (unit), 0);   // the unit's echo confirms every value
        ASSERT_EQ (p.hidBridge->linkState.load(), OlvexHidBridge::Running);
        unit->clearOutputReports();
        krtest::pumpPending();
    }

    static Frame lastAnswer (const std::shared_ptr<Unit>& unit)
    {
        const auto reports = unit->getOutputReports();
        Frame f {};

        if (! reports.empty() && reports.back().size() == 65)
            std::copy (reports.back().begin() + 1, reports.back().end(), f.begin());

        return f;
    }

    krtest::ManualClock clock;
    std::vector<std::shared_ptr<Unit>> unitsAtCreation;
    OlvexSimulatedUnits::Platform* platform = nullptr;
    OlvexHidManager* unitsSide = nullptr;
    std::vector<Instance> instances;
};
}
