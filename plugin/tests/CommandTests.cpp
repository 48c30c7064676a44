/*
 * Checks the command manager's contract through recording listeners. It offers each queued
 * command, one per message, to the newest listener first, stops at the first that takes it and
 * otherwise hands it to the fallback. It owns every command: delivered ones are deleted whether
 * taken or not, and queued ones are deleted unread when the manager ends. It also checks which
 * commands the plug-in's registry takes.
 */
#include "OlvexTestSupport.h"

namespace
{
// One shared log, so the order of listener calls and fallbacks can be compared in a single list.
struct Log
{
    std::vector<std::string> entries;
};

// Records "name:id" for each offer and takes the command only when a take function is given and
// returns true.
struct TestListener : CommandListener
{
    TestListener (Log& l, juce::String n, std::function<bool (KrCommand&)> takeIt = {})
        : log (l), name (std::move (n)), take (std::move (takeIt)) {}

    bool commandListenerCallback (KrCommand* c) override
    {
        log.entries.push_back ((name + ":" + c->id.toString()).toStdString());
        return take != nullptr && take (*c);
    }

    Log& log;
    juce::String name;
    std::function<bool (KrCommand&)> take;
};

struct TestManager : CommandManager
{
    explicit TestManager (Log& l) : log (l) {}
    // Records what no listener took.
    void commandFallback (std::unique_ptr<KrCommand> c) override { log.entries.push_back (("fallback:" + c->id.toString()).toStdString()); }
    Log& log;
};

// Counts its own deletion, which shows who deleted the command and when.
struct CountedCommand : KrCommand
{
    CountedCommand (const juce::Identifier& id, int& deletedCount) : KrCommand (id), deleted (deletedCount) {}
    ~CountedCommand() override { ++deleted; }
    int& deleted;
};

std::unique_ptr<KrCommand> command (const char* id) { return std::make_unique<KrCommand> (juce::Identifier (id)); }
}

TEST (CommandManager, OffersNewestListenerFirstThenTheFallback)
{
    Log log;
    TestManager manager (log);
    TestListener a (log, "a"), b (log, "b", [] (KrCommand&c) { return c.id == Ids::krOlvex::copy; }), c (log, "c");
    manager.addCommandListener (&a);
    manager.addCommandListener (&b);
    manager.addCommandListener (&c);

    manager.sendCommand (command ("nobodyTakesThis"));
    manager.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::copy));
    krtest::pumpPending();

    // Nobody takes the first command, so it is offered to c, b and a, then reaches the fallback.
    // The copy command stops at b, so a never sees it.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "c:nobodyTakesThis", "b:nobodyTakesThis", "a:nobodyTakesThis", "fallback:nobodyTakesThis", "c:copy", "b:copy" }));
}

TEST (CommandManager, DeliversOneCommandPerMessageInTheOrderSent)
{
    Log log;
    TestManager manager (log);
    std::vector<int> stillQueued;
    TestListener a (log, "a", [&] (KrCommand& c) {
        stillQueued.push_back (manager.getNumQueuedCommands());

        // Sent from inside a delivery: queued behind the others.
        if (c.id == juce::Identifier ("first"))
            manager.sendCommand (command ("third"));

        return true;
    });
    manager.addCommandListener (&a);

    manager.sendCommand (command ("first"));
    manager.sendCommand (command ("second"));
    EXPECT_TRUE (log.entries.empty()) << "nothing is delivered synchronously";

    krtest::pumpPending();
    EXPECT_EQ (log.entries, (std::vector<std::string> { "a:first", "a:second", "a:third" }));
    // When first is delivered, second is still queued (1). The third command, sent during that
    // delivery, is queued behind second, so second also sees 1, and third sees 0.
    EXPECT_EQ (stillQueued, (std::vector<int> { 1, 1, 0 })) << "each delivery takes exactly one command";
}

TEST (CommandManager, RegistersOnceAndRemovesTheFirstOccurrence)
{
    Log log;
    TestManager manager (log);
    TestListener a (log, "a"), b (log, "b");

    manager.addCommandListener (&a);
    manager.addCommandListener (&a);
    manager.addCommandListener (&b);
    manager.addCommandListener (nullptr);
    // The duplicate of a and the null pointer are both ignored.
    EXPECT_EQ (manager.getCommandListeners(), (std::vector<CommandListener*> { &a, &b }));

    manager.removeCommandListener (&a);
    // A second removal of a listener that is no longer there changes nothing.
    manager.removeCommandListener (&a);
    EXPECT_EQ (manager.getCommandListeners(), (std::vector<CommandListener*> { &b }));

    manager.sendCommand (command ("x"));
    krtest::pumpPending();
    // Only b remains, and it declines, so the fallback gets x.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "b:x", "fallback:x" }));
}

TEST (CommandManager, ListenersJoiningOrLeavingDuringAWalk)
{
    Log log;
    TestManager manager (log);
    TestListener late (log, "late");
    TestListener first (log, "first");
    TestListener remover (log, "remover", [&] (KrCommand&) {
        manager.removeCommandListener (&first);
        manager.addCommandListener (&late);
        return false;
    });

    manager.addCommandListener (&first);
    manager.addCommandListener (&remover);
    manager.sendCommand (command ("x"));
    manager.sendCommand (command ("y"));
    krtest::pumpPending();

    // A listener that left is not called; one that joined is asked from the next command on.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "remover:x", "fallback:x", "late:y", "remover:y", "fallback:y" }));
}

TEST (CommandManager, QueuedCommandsAreDeletedUnreadWhenTheManagerEnds)
{
    Log log;
    int deleted = 0;

    {
        TestManager manager (log);
        TestListener a (log, "a");
        manager.addCommandListener (&a);
        manager.sendCommand (std::make_unique<CountedCommand> (juce::Identifier ("x"), deleted));
        manager.sendCommand (std::make_unique<CountedCommand> (juce::Identifier ("y"), deleted));
        manager.removeCommandListener (&a);
    }

    krtest::pumpPending();
    EXPECT_EQ (deleted, 2);
    EXPECT_TRUE (log.entries.empty());
}

TEST (CommandManager, DeliveredCommandsAreDeletedWhetherTakenOrNot)
{
    Log log;
    int deleted = 0;
    TestManager manager (log);
    TestListener a (log, "a", [] (KrCommand& c) { return c.id == juce::Identifier ("taken"); });
    manager.addCommandListener (&a);

    manager.sendCommand (std::make_unique<CountedCommand> (juce::Identifier ("taken"), deleted));
    manager.sendCommand (std::make_unique<CountedCommand> (juce::Identifier ("left"), deleted));
    krtest::pumpPending();
    // Both the taken command and the declined one are deleted after delivery.
    EXPECT_EQ (deleted, 2);
}

TEST (CommandIds, TextsEqualTheirNames)
{
    namespace k = Ids::krOlvex;
    const std::pair<juce::Identifier, const char*> ids[] = {
        { k::copy, "copy" },
        { k::paste, "paste" },
        { k::undo, "undo" },
        { k::redo, "redo" },
        { k::resetPreset, "resetPreset" },
        { k::showDeviceSelector, "showDeviceSelector" },
        { k::revertHardwareSettings, "revertHardwareSettings" },
        { k::pasteToAll, "pasteToAll" },
    };

    // Each identifier's text must equal its name, since identifiers built from the same text
    // compare equal.
    for (auto& [id, text] : ids)
    {
        EXPECT_EQ (id.toString(), text);
        EXPECT_EQ (id, juce::Identifier (text));
    }
}

TEST (PluginCommands, TheRegistryIsTheFirstListenerAndTakesCopyAfterALaterListenerDeclines)
{
    OlvexPluginInstance plugin;
    // A fresh instance has exactly one listener: its registry.
    ASSERT_EQ (plugin.getCommandListeners(), (std::vector<CommandListener*> { &PluginInstanceTestAccess::params (plugin) }));

    Log log;
    TestListener menuBar (log, "menuBar");
    plugin.addCommandListener (&menuBar);

    plugin.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::copy));
    krtest::pumpPending();

    // Being newest, menuBar is asked first and declines; copy then reaches the registry, which
    // takes it, so no fallback is logged and canPaste becomes true.
    EXPECT_EQ (log.entries, (std::vector<std::string> { "menuBar:copy" }));
    EXPECT_TRUE ((bool) PluginInstanceTestAccess::params (plugin).getNonAutomatableParamValue (ParamData::canPaste));
    plugin.removeCommandListener (&menuBar);
}

TEST (PluginCommands, TheRegistryTakesItsFiveCommandsEvenWhenTheyDoNothing)
{
    OlvexPluginInstance plugin;
    namespace k = Ids::krOlvex;

    // Called directly, without the queue: these five return true even with nothing to paste, undo
    // or redo.
    for (auto& id : { k::paste, k::pasteToAll, k::undo, k::redo, k::copy })
    {
        KrCommand c (id);
        EXPECT_TRUE (PluginInstanceTestAccess::params (plugin).commandListenerCallback (&c)) << id.toString();
    }

    for (auto& id : { k::resetPreset, k::showDeviceSelector, k::revertHardwareSettings,
                      juce::Identifier ("Save hidden preset"), juce::Identifier ("Load hidden preset") })
    {
        KrCommand c (id);
        EXPECT_FALSE (PluginInstanceTestAccess::params (plugin).commandListenerCallback (&c)) << id.toString();
    }

    // A null command is declined.
    EXPECT_FALSE (PluginInstanceTestAccess::params (plugin).commandListenerCallback (nullptr));
}

TEST (PluginCommands, CommandsStillQueuedWhenTheInstanceEndsAreNeverDelivered)
{
    Log log;
    TestListener listener (log, "l");

    {
        OlvexPluginInstance plugin;
        plugin.addCommandListener (&listener);
        plugin.sendCommand (std::make_unique<KrCommand> (Ids::krOlvex::undo));
    }

    // The instance ends with undo still queued, so the listener never hears it.
    krtest::pumpPending();
    EXPECT_TRUE (log.entries.empty());
}
