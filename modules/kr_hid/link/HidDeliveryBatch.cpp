HidDeliveryBatch::~HidDeliveryBatch()
{
    cancelPendingUpdate();
}

void HidDeliveryBatch::add (HidNonAutomatableParameter& link)
{
    jassert (link.batch == nullptr);
    link.batch = this;
    members.push_back (&link);
}

void HidDeliveryBatch::noteChanged (HidNonAutomatableParameter& link)
{
    // The flag is set before the message is asked for: a delivery that has already looked at
    // this object leaves a new message to come, since the updater clears its own flag first.
    link.batchDeliveryDue.store (true, std::memory_order_release);
    triggerAsyncUpdate();
}

void HidDeliveryBatch::handleAsyncUpdate()
{
    for (auto* link : members)
        if (link->batchDeliveryDue.exchange (false, std::memory_order_acq_rel))
            link->handleAsyncUpdate();
}
