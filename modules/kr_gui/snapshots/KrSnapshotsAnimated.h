#pragma once

#include "KrSnapshots.h"

/** The sliding snapshot bar: a band that holds one snapshot selector and slides it down into
    view and back up out of it.

    Opening waits openDelayMs with the band empty, then slides the selector down in
    slideDurationMs; closing slides it up in slideDurationMs and waits a further
    openDelayMs / 2 before the bar reports itself closed. A request against the running slide
    turns it round where it stands. The owner is told through onStateChanged when the bar has
    started opening and when it has closed (and after every request without animation), so it
    can grow and shrink its window.

    The delays and slides run on the bar's own timer and read time from a clock that a test
    may replace, so that nothing another window animates can cut them short. */
class KrSnapshotsAnimated : public juce::Component,
                            public juce::Timer
{
public:
    enum State
    {
        open = 0,
        closed = 1,
        opening = 2,
        closing = 3
    };

    KrSnapshotsAnimated();
    ~KrSnapshotsAnimated() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Asks the bar to open or close, sliding or at once. */
    void setShouldBeOpened (bool open, bool animate);

    State getState() const noexcept { return state; }

    /** Advances the running delay, slide or pause to the clock's time. The bar's timer calls
        it; a test may call it after moving its clock. */
    void timerCallback() override;

    /** Milliseconds from any fixed origin; the framework's high-resolution counter unless a
        test sets its own. */
    void setClock (std::function<double()> newClock);

    bool isWaiting() const noexcept { return phase == Phase::delay || phase == Phase::pause; }
    bool isSliding() const noexcept { return phase == Phase::slide; }

    std::function<void()> onStateChanged;
    KrSnapshots selector;

    const int slideDurationMs = 350;
    const int openDelayMs = 200;

    /** Time between the frames of a slide. */
    static constexpr int frameIntervalMs = 20;

    /** Where a slide with these speeds has got to (0..1) after a proportion of its time (0..1):
        the speed rises or falls evenly from startSpeed to 1 at half time and on to endSpeed,
        scaled so that the whole distance is covered, as the framework's animator moves. */
    static double slideProgress (double time, double startSpeed, double endSpeed) noexcept;

private:
    enum class Phase
    {
        idle,
        delay,
        slide,
        pause
    };

    struct Slide
    {
        int fromY = 0, toY = 0;
        juce::Rectangle<int> destination;
        double startMs = 0.0;
        int durationMs = 1;
        double startSpeed = 1.0, endSpeed = 1.0;
    };

    void wait (Phase, int ms);
    void startSlide (int toY, int durationMs, double startSpeed, double endSpeed);
    void slideEnded();
    void closeNow();
    void turnRound();
    void stopAll();
    void notify();
    double now() const;

    State state = open;
    Phase phase = Phase::idle;
    double deadlineMs = 0.0;
    Slide slide;
    std::function<double()> clock;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KrSnapshotsAnimated)
};
