// The built plug-in, loaded by the project's VST 2 test host exactly as a DAW loads it.

#include <gtest/gtest.h>
#include "VstHost.h"
#include "X11Window.h"

#define FST2VST 1
#include <pluginterfaces/fst/fst.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace
{
// Dispatcher opcodes of VST 2 that the tests send through dispatch as plain ints.
constexpr int opSetProgram = 2, opGetProgram = 3, opSetProgramName = 4, opGetProgramName = 5;
constexpr int opGetPlugCategory = 35, opGetVendorVersion = 49, opCanDo = 51, opGetVstVersion = 58;
constexpr int opGetProgramNameIndexed = 29, opCanBeAutomated = 26;

// A function-local static: the library at KR_PLUGIN_SO opens on first use and stays open for the
// whole process, and every Plugin in every test is made from it.
vsthost::Library& library()
{
    static vsthost::Library lib (KR_PLUGIN_SO);
    return lib;
}

struct Vst2Host : ::testing::Test
{
    // A fatal failure here stops the test before its body runs, so no test touches a plug-in that
    // did not load.
    void SetUp() override
    {
        ASSERT_TRUE (library().isOpen()) << library().getError();
        plugin = std::make_unique<vsthost::Plugin> (library());
        ASSERT_TRUE (plugin->isLoaded());
    }

    // Destroys the instance before the fixture goes, so every fixture test ends with the plug-in
    // closed.
    void TearDown() override { plugin.reset(); }

    std::unique_ptr<vsthost::Plugin> plugin;
};

/** How many threads of this process carry the name. */
int threadsNamed (const std::string& name)
{
    int count = 0;

    // Each entry of /proc/self/task is one thread of this process; if the folder cannot be opened
    // the count stays 0.
    if (auto* dir = opendir ("/proc/self/task"))
    {
        while (auto* entry = readdir (dir))
        {
            // Skips the "." and ".." entries.
            if (entry->d_name[0] == '.')
                continue;

            std::ifstream comm (std::string ("/proc/self/task/") + entry->d_name + "/comm");
            std::string threadName;

            // Linux keeps at most 15 characters of a thread name in comm, and getline drops its
            // trailing newline, so only names of that length or shorter can match.
            if (std::getline (comm, threadName) && threadName == name)
                ++count;
        }

        closedir (dir);
    }

    return count;
}

// Indexed by parameter number, as are the two tables below; the test cases refer to parameters by
// these indexes.
const char* const names[19] = {
    "ENGAGE", "INPUT LEVEL", "OUTPUT LEVEL", "ATTACK", "I-RELEASE", "RELEASE", "CLIPPING ENGAGE",
    "VELTRIX", "MS PROCESSING", "WIDTH", "ODD ENGAGE", "ODD DRIVE", "ODD AMOUNT", "ODD FREQUENCY",
    "EVEN ENGAGE", "EVEN DRIVE", "EVEN AMOUNT", "EVEN FREQUENCY", "SNAPSHOTS"
};

const float defaults[19] = { 1.0f, 0.0f, 0.75f, 0.06f, 0.0f, 6.0f / 13.0f, 0.0f, 0.06f, 0.0f, 0.5f,
                             0.0f, 0.45f, 0.55f, 0.613f, 0.0f, 0.3f, 0.1f, 0.065f, 0.0f };

const char* const defaultTexts[19] = { "ON", "0.0 dB", "0.0 dB", "15.0 ms", "OFF", "600 ms", "OFF", "6 %",
                                       "OFF", "0.0 dB", "OFF", "45 %", "55 %", "4000 Hz", "OFF", "30 %",
                                       "10 %", "56 Hz", "1" };
}

TEST_F (Vst2Host, IdentityAsTheHostSeesIt)
{
    auto* e = plugin->getEffect();
    EXPECT_EQ (e->magic, 0x56737450);
    EXPECT_EQ (e->numInputs, 2);
    EXPECT_EQ (e->numOutputs, 2);
    EXPECT_EQ (e->numPrograms, 1);
    EXPECT_EQ (e->numParams, 19);
    // Four characters packed most significant first into one int.
    EXPECT_EQ (e->uniqueID, ('K' << 24) | ('o' << 16) | ('l' << 8) | 'x');
    EXPECT_EQ (e->version, 0x10209);
    EXPECT_EQ (e->initialDelay, 0);

    // The mask covers set and clear bits alike: isSynth and canDoubleReplacing must be off.
    const long long hasEditor = 1 << 0, canReplacing = 1 << 4, programChunks = 1 << 5, isSynth = 1 << 8,
                    noSoundInStop = 1 << 9, canDoubleReplacing = 1 << 12;
    EXPECT_EQ (e->flags & (hasEditor | canReplacing | programChunks | noSoundInStop | isSynth | canDoubleReplacing),
               hasEditor | canReplacing | programChunks | noSoundInStop);

    EXPECT_EQ (plugin->getEffectName(), "KR Olvex");
    EXPECT_EQ (plugin->getProductString(), "KR Olvex");
    EXPECT_EQ (plugin->getVendorString(), "Korrin");
    EXPECT_EQ (plugin->dispatch (opGetVendorVersion), 0x10209);
    EXPECT_EQ (plugin->dispatch (opGetVstVersion), 2400);
    EXPECT_EQ (plugin->dispatch (opGetPlugCategory), 1);   // effect

    // Each string is copied into a writable array so the pointer handed to dispatch does not point
    // at a literal; any answer that is not positive passes.
    for (const char* midi : { "receiveVstEvents", "receiveVstMidiEvent", "sendVstEvents", "sendVstMidiEvent" })
    {
        char what[64];
        std::strcpy (what, midi);
        EXPECT_LE (plugin->dispatch (opCanDo, 0, 0, what), 0) << midi;
    }

    // A static count over all instances.
    EXPECT_GE (vsthost::Plugin::versionQueries(), 1) << "the entry point asks the host's version first";
}

TEST_F (Vst2Host, ParametersNamesDefaultsAndTexts)
{
    for (int i = 0; i < 19; ++i)
    {
        EXPECT_EQ (plugin->getParamName (i), names[i]);
        // Exact float comparison: each default must read back bit for bit.
        EXPECT_EQ (plugin->getParameter (i), defaults[i]) << names[i];
        EXPECT_EQ (plugin->getParamDisplay (i), defaultTexts[i]) << names[i];
        EXPECT_EQ (plugin->getParamLabel (i), "");
        EXPECT_EQ (plugin->dispatch (opCanBeAutomated, i), 1);
    }
}

TEST_F (Vst2Host, HostSetsValuesAndReadsTheirTexts)
{
    // The cases run in order on one instance; the last one is placed last because its recall would
    // change the values the earlier ones check.
    const struct
    {
        int index;
        float value;
        const char* text;
    } cases[] = {
        { 1, 0.0125f, "+0.3 dB" }, { 2, 0.8f, "+1.0 dB" }, { 2, 0.7f, "-1.0 dB" }, { 5, 0.5f, "650 ms" }, { 9, 0.4999f, "-0.0 dB" }, { 11, 0.0249f, "1 %" }, { 13, 19.0f / 31.0f, "4000 Hz" }, { 0, 0.5f, "OFF" }, { 0, 0.5001f, "ON" }, { 7, 2.0f, "100 %" }, { 18, 1.0f, "32" },   // last: it recalls snapshot 31, which resets the others
    };

    for (const auto& c : cases)
    {
        plugin->setParameter (c.index, c.value);
        EXPECT_EQ (plugin->getParameter (c.index), c.value);
        EXPECT_EQ (plugin->getParamDisplay (c.index), c.text) << names[c.index] << " " << c.value;
    }

    // The host's own changes are not reported back to it as automation; the snapshot recall
    // that the last one starts comes inside gestures.
    plugin->settle();
    // Per index, begin adds one and end takes one away; any other event must come while exactly
    // one gesture is open for its index, so an event from the host's own setParameter calls, with
    // none open, fails.
    std::vector<int> open (19, 0);
    for (const auto& e : plugin->events())
    {
        if (e.kind == vsthost::HostEvent::beginEdit || e.kind == vsthost::HostEvent::endEdit)
            open[(size_t) e.index] += e.kind == vsthost::HostEvent::beginEdit ? 1 : -1;
        else
            EXPECT_EQ (open[(size_t) e.index], 1) << "automation outside a gesture, index " << e.index;
    }
}

// Parameter 3 is reset before each case, so a text that changed nothing would read back as 0.123.
// The text is read as a normalised value, not in the parameter's unit: 1.5 ends at 1, -3 dB at 0,
// and unreadable text gives 0.
TEST_F (Vst2Host, TypedTextsAreParsedAsNormalisedValues)
{
    const struct
    {
        const char* text;
        float value;
    } cases[] = {
        { "  +0.5", 0.5f },
        { "0,25", 0.25f },
        { "+ +1", 1.0f },
        { "abc", 0.0f },
        { "-3 dB", 0.0f },
        { "1.5", 1.0f },
    };

    for (const auto& c : cases)
    {
        plugin->setParameter (3, 0.123f);
        EXPECT_TRUE (plugin->setParameterFromText (3, c.text));
        EXPECT_EQ (plugin->getParameter (3), c.value) << c.text;
    }
}

TEST_F (Vst2Host, OneProgramWithAnEmptyNameThatCannotBeRenamed)
{
    EXPECT_EQ (plugin->dispatch (opGetProgram), 0);
    plugin->dispatch (opSetProgram, 0, 0);
    EXPECT_EQ (plugin->dispatch (opGetProgram), 0);

    char name[] = "renamed";
    // The rename is sent but ignored: the name stays empty whichever of the two opcodes asks for
    // it.
    plugin->dispatch (opSetProgramName, 0, 0, name);
    EXPECT_EQ (plugin->getString (opGetProgramName), "");
    EXPECT_EQ (plugin->getString (opGetProgramNameIndexed, 0), "");
}

TEST_F (Vst2Host, AudioPassesThroughBitForBit)
{
    constexpr int n = 512;
    // The outputs start filled with 9.0, so a channel the plug-in never wrote fails the
    // comparison.
    std::vector<float> inL (n), inR (n), outL (n, 9.0f), outR (n, 9.0f);
    // A fixed seed makes the noise the same on every run; each 32-bit state read as signed and
    // divided by 2^31 lies in [-1, 1).
    uint32_t seed = 12345;

    for (int i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        inL[(size_t) i] = (float) (int32_t) seed / 2147483648.0f;
        inR[(size_t) i] = -inL[(size_t) i] * 0.5f;
    }

    // A denormal and a negative zero: memcmp compares bits, so a -0.0 turned into +0.0 fails,
    // which a float == would not catch.
    inL[3] = std::numeric_limits<float>::denorm_min();
    inR[5] = -0.0f;

    // Every parameter at its maximum, yet the output must still equal the input.
    for (int i = 0; i < 19; ++i)
        plugin->setParameter (i, 1.0f);

    // Out of place.
    float* ins[] = { inL.data(), inR.data() };
    float* outs[] = { outL.data(), outR.data() };
    plugin->processReplacing (ins, outs, n);
    EXPECT_EQ (std::memcmp (outL.data(), inL.data(), n * sizeof (float)), 0);
    EXPECT_EQ (std::memcmp (outR.data(), inR.data(), n * sizeof (float)), 0);

    // In place.
    auto l = inL, r = inR;
    float* io[] = { l.data(), r.data() };
    // The same pointers serve as input and output, so the plug-in reads and writes one buffer.
    plugin->processReplacing (io, io, n);
    // Vector == suffices for the left channel, which holds no negative zero; the right one needs
    // memcmp.
    EXPECT_EQ (l, inL);
    EXPECT_EQ (std::memcmp (r.data(), inR.data(), n * sizeof (float)), 0);
}

TEST (Vst2HostInstances, TwoInstancesCloseInEitherOrder)
{
    ASSERT_TRUE (library().isOpen()) << library().getError();

    for (bool firstGoesFirst : { true, false })
    {
        // Both instances come from the one shared library; the loop runs twice, closing the
        // first-made one in one round and the second-made one in the other.
        auto a = std::make_unique<vsthost::Plugin> (library());
        auto b = std::make_unique<vsthost::Plugin> (library());
        ASSERT_TRUE (a->isLoaded() && b->isLoaded());

        a->setParameter (1, 0.5f);
        // b still shows parameter 1's default of 0.
        EXPECT_EQ (b->getParameter (1), 0.0f) << "instances keep their own values";

        if (firstGoesFirst)
            a.reset();
        else
            b.reset();

        // A reference to whichever unique_ptr still holds an instance.
        auto& survivor = firstGoesFirst ? b : a;
        EXPECT_EQ (survivor->getEffectName(), "KR Olvex");
        survivor->setParameter (2, 0.8f);
        EXPECT_EQ (survivor->getParamDisplay (2), "+1.0 dB");
    }
}

TEST_F (Vst2Host, EditorOpensInAnX11WindowAndCloses)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "no X display; the test command runs under xvfb-run";

    int width = 0, height = 0;
    ASSERT_TRUE (plugin->getEditorRect (width, height));
    EXPECT_EQ (width, 752);
    EXPECT_EQ (height, 645);

    vsthost::X11Window window (width, height, "editor test");
    ASSERT_TRUE (window.isOpen());

    // Opens and closes the editor three times in one window; each round gets ten idle and event
    // passes about 5 ms apart.
    for (int round = 0; round < 3; ++round)
    {
        ASSERT_TRUE (plugin->openEditor (window.getWindowId()));

        for (int i = 0; i < 10; ++i)
        {
            plugin->idle();
            window.pumpEvents();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        plugin->closeEditor();
    }

    // The message thread runs on after the editor is gone.
    plugin->setParameter (4, 1.0f);
    // Parameter 4 is a switch, so 1.0 must read as ON.
    EXPECT_EQ (plugin->getParamDisplay (4), "ON");
}

// Loading and opening start no HID thread: the unit manager waits for the first connect tick, a
// second later, so an instance that a host only scans and closes never has one.
TEST (Vst2HostInstances, LoadingAndAQuickCloseStartNoHidThread)
{
    ASSERT_TRUE (library().isOpen()) << library().getError();

    // Each Plugin is destroyed at the end of its round, soon after loading, and no round may leave
    // a HID thread behind.
    for (int round = 0; round < 5; ++round)
    {
        vsthost::Plugin plugin (library());
        ASSERT_TRUE (plugin.isLoaded());
        EXPECT_EQ (threadsNamed ("QuelloHidThread"), 0) << "round " << round;
    }

    EXPECT_EQ (threadsNamed ("QuelloHidThread"), 0);
}
