#pragma once

/** Delivers the unit's values of several non-automatable link objects with one message. A unit
    reports its meter readings together, every few tens of milliseconds; a message for each
    reading would cost the message thread a wake-up and two system calls per reading.

    Each delivery takes the values that changed since the last one, in the order the objects
    were added: an object added last (a meter frame number) reaches the registry after the
    others. The owner adds the objects on the message thread before the HID thread reads any
    frame, and cancels the delivery before it destroys them. */
class HidDeliveryBatch : private juce::AsyncUpdater
{
public:
    HidDeliveryBatch() = default;
    ~HidDeliveryBatch() override;

    /** Message thread, before any frame is read: link's values from the unit go through this batch. */
    void add (HidNonAutomatableParameter& link);

    /** HID thread: link has a new value from the unit. */
    void noteChanged (HidNonAutomatableParameter& link);

    /** Message thread: a delivery still to come is dropped. */
    void cancel() { cancelPendingUpdate(); }

private:
    void handleAsyncUpdate() override;

    std::vector<HidNonAutomatableParameter*> members;

    JUCE_DECLARE_NON_COPYABLE (HidDeliveryBatch)
};
