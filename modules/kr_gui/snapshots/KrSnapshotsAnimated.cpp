/*
 * Runs the bar's open and close sequence with two fields. state says where the selector is headed;
 * phase says what the single timer is doing: nothing, an opening delay, a slide or a closing
 * pause. setShouldBeOpened turns each request into an immediate placement, a wait, a slide or a
 * turn-round. timerCallback advances the running phase against the replaceable clock, chaining
 * delay then slide when opening, and slide then pause then closeNow when closing.
 */
#include "KrSnapshotsAnimated.h"

KrSnapshotsAnimated::KrSnapshotsAnimated()
    : clock ([] { return juce::Time::getMillisecondCounterHiRes(); })
{
    addAndMakeVisible (selector);
}

KrSnapshotsAnimated::~KrSnapshotsAnimated()
{
    stopTimer();
}

void KrSnapshotsAnimated::setClock (std::function<double()> newClock)
{
    clock = std::move (newClock);
}

double KrSnapshotsAnimated::now() const
{
    return clock();
}

double KrSnapshotsAnimated::slideProgress (double time, double startSpeed, double endSpeed) noexcept
{
    if (time <= 0.0)
        return 0.0;

    if (time >= 1.0)
        return 1.0;

    // scale makes the distance come out as 1: the area under the speed line is (start + 2 * mid +
    // end) / 4. Example: speeds 2 and 1 give scale 0.8 and speeds 1.6, 0.8, 0.8, so half time
    // reaches 0.6.
    const double scale = 4.0 / (startSpeed + endSpeed + 2.0);
    const double start = juce::jmax (0.0, startSpeed * scale), mid = scale, end = juce::jmax (0.0, endSpeed * scale);

    // Each half integrates a speed that changes linearly, and the second half starts where the
    // first ended.
    return time < 0.5 ? time * (start + time * (mid - start))
                      : 0.5 * (start + 0.5 * (mid - start)) + (time - 0.5) * (mid + (time - 0.5) * (end - mid));
}

void KrSnapshotsAnimated::paint (juce::Graphics& g)
{
    // The band stays dark while the selector is out of view.
    g.fillAll (selector.backgroundColour);
}

void KrSnapshotsAnimated::resized()
{
    // While opening or closing the slide owns the selector's place.
    if (state == open)
        selector.setBounds (getLocalBounds());
    else if (state == closed)
        selector.setBounds (0, -getHeight(), getWidth(), getHeight());
}

void KrSnapshotsAnimated::setShouldBeOpened (bool shouldOpen, bool animate)
{
    // Sizes come from the selector, not the bar, and keep its current width and height.
    const int sw = selector.getWidth(), sh = selector.getHeight();

    if (! animate)
    {
        // Placed at once: a slide or wait still running would move it again afterwards.
        stopAll();
        selector.setBounds (0, shouldOpen ? 0 : -sh, sw, sh);
        selector.setVisible (shouldOpen);
        state = shouldOpen ? open : closed;
        notify();
        return;
    }

    // The mapping: a delay may only be cut short by a close; a pause reopens or closes at once; a
    // slide turns round when asked the other way; idle starts a new sequence.
    switch (phase)
    {
        case Phase::delay:
            // Opening: a second request to open lets the delay run on.
            if (! shouldOpen)
                closeNow();
            return;

        case Phase::pause:
            if (shouldOpen)
            {
                stopAll();
                state = opening;
                selector.setVisible (true);
                wait (Phase::delay, openDelayMs);
            }
            else
            {
                closeNow();
            }
            return;

        case Phase::slide:
            // True when the request is opposite to the slide's direction.
            if (shouldOpen != (state == opening))
                turnRound();
            return;

        case Phase::idle:
            if (shouldOpen)
            {
                state = opening;
                selector.setVisible (true);
                wait (Phase::delay, openDelayMs);
                // The owner hears of an opening at its start; a close is reported only when
                // closeNow finishes.
                notify();
            }
            else
            {
                state = closing;
                // Starts at twice the mean speed and ends at the mean speed.
                startSlide (-sh, slideDurationMs, 2.0, 1.0);
            }
            return;
    }
}

void KrSnapshotsAnimated::timerCallback()
{
    const double t = now();

    switch (phase)
    {
        case Phase::idle:
            stopTimer();
            return;

        case Phase::delay:
        case Phase::pause:
        {
            // The framework's timer may fire a little early: wait out the rest.
            if (t < deadlineMs)
            {
                // Example: deadline 200 and clock 197 re-arms the timer for 3 ms.
                startTimer (juce::jmax (1, (int) std::ceil (deadlineMs - t)));
                return;
            }

            const bool wasDelay = phase == Phase::delay;
            stopAll();

            // After the delay the selector slides down starting at ten times the mean speed and
            // stopping at zero. After the pause the bar closes.
            if (wasDelay && state == opening)
                startSlide (0, slideDurationMs, 10.0, 0.0);
            else if (! wasDelay && state == closing)
                closeNow();

            return;
        }

        case Phase::slide:
        {
            // The fraction comes from the clock rather than counted ticks, so late timer callbacks
            // skip frames but keep the slide's length.
            const double elapsed = (t - slide.startMs) / (double) slide.durationMs;

            if (elapsed >= 1.0)
            {
                // The last frame snaps to the exact destination instead of a rounded position.
                selector.setBounds (slide.destination);
                stopAll();
                slideEnded();
                return;
            }

            const double y = slide.fromY + (slide.toY - slide.fromY) * slideProgress (elapsed, slide.startSpeed, slide.endSpeed);
            selector.setBounds (slide.destination.withY (juce::roundToInt (y)));
            return;
        }
    }
}

void KrSnapshotsAnimated::wait (Phase waitPhase, int ms)
{
    phase = waitPhase;
    // The deadline is on the clock, so an early timer callback can detect and wait out the
    // difference.
    deadlineMs = now() + ms;
    startTimer (juce::jmax (1, ms));
}

void KrSnapshotsAnimated::startSlide (int toY, int durationMs, double startSpeed, double endSpeed)
{
    // Starting from the selector's current y lets a turned slide continue from where it stands.
    slide.fromY = selector.getY();
    slide.toY = toY;
    slide.destination = selector.getBounds().withY (toY);
    slide.startMs = now();
    slide.durationMs = juce::jmax (1, durationMs);
    slide.startSpeed = startSpeed;
    slide.endSpeed = endSpeed;

    phase = Phase::slide;
    startTimer (frameIntervalMs);
}

void KrSnapshotsAnimated::slideEnded()
{
    if (state == opening)
    {
        selector.setBounds (getLocalBounds());
        state = open;
    }
    else if (state == closing)
    {
        // With the default delay this pause is 100 ms.
        wait (Phase::pause, openDelayMs / 2);
    }
}

void KrSnapshotsAnimated::turnRound()
{
    // The turned slide lasts as long as the interrupted one still had to run, so one turned
    // late runs back quickly.
    const double hidden = (double) -selector.getY() / (double) juce::jmax (1, getHeight());

    if (state == closing)
    {
        state = opening;
        startSlide (0, juce::roundToInt ((1.0 - hidden) * slideDurationMs), 2.0, 0.0);
    }
    else if (state == opening)
    {
        state = closing;
        startSlide (-selector.getHeight(), juce::roundToInt (hidden * slideDurationMs), 2.0, 0.0);
    }
}

void KrSnapshotsAnimated::closeNow()
{
    stopAll();
    selector.setVisible (false);
    state = closed;
    // Parked one bar height above, the same place resized uses for the closed state.
    selector.setBounds (0, -getHeight(), getWidth(), getHeight());
    notify();
}

void KrSnapshotsAnimated::stopAll()
{
    stopTimer();
    // Back to idle, so the next request or timer callback starts from no phase.
    phase = Phase::idle;
}

void KrSnapshotsAnimated::notify()
{
    if (onStateChanged != nullptr)
        onStateChanged();
}
