#pragma once

/** One request that runs later on the message thread: it carries only the identifier that
    names it. Senders hand it to a CommandManager, which owns it from then on. */
class KrCommand
{
public:
    explicit KrCommand (const juce::Identifier& idToUse) : id (idToUse) {}
    virtual ~KrCommand() = default;

    const juce::Identifier id;

private:
    JUCE_DECLARE_NON_COPYABLE (KrCommand)
};

/** Something that may take commands: answers true when it took the command. It may read the
    command during the call and keeps no reference to it afterwards. */
class CommandListener
{
public:
    virtual ~CommandListener() = default;
    virtual bool commandListenerCallback (KrCommand* command) = 0;
};

/** The identifiers of the product's commands. Identifiers compare by their text, so every
    copy of these equals every other. */
namespace Ids::krOlvex
{
inline const juce::Identifier copy ("copy");
inline const juce::Identifier paste ("paste");
inline const juce::Identifier undo ("undo");
inline const juce::Identifier redo ("redo");
inline const juce::Identifier resetPreset ("resetPreset");
inline const juce::Identifier showDeviceSelector ("showDeviceSelector");
inline const juce::Identifier revertHardwareSettings ("revertHardwareSettings");
inline const juce::Identifier pasteToAll ("pasteToAll");
}
