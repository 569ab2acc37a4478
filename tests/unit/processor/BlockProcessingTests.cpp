/*
 * Drives the processor block by block through ProcessorHarness and compares its output, meters,
 * ring buffer and link modes with values worked out in the tests. Small helpers build the input
 * and bring a harness into a known routing, ending with an empty block so that the parameters hold
 * still before the measured audio. The tests go from the dry path through meters, clipping,
 * exclusive switches and feedback echoes to independence from the block size. A harness carries
 * its history from block to block, so tests that compare runs build a new one for each run.
 */
#include "utilities/PanUtils.h"
#include "unit/helpers/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace
{
// The fixed seed gives the same samples for the same arguments, so separate runs can be compared.
// One generator fills the channels in turn, which makes left and right differ.
juce::AudioBuffer<float> noise (int channels, int samples, float amplitude = 0.5f, int seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// Also serves as silence with a value of 0, and as an empty block with 0 samples.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

/** Runs an empty block: the readers take the values just set, so that the blocks after it run
    with constant parameters (the first block after a change ramps from the old values). */
void settle (ProcessorHarness& h)
{
    h.runSilentBlock (0);
}

/** Both modules off: only the dry path sounds. */
void dryOnly (ProcessorHarness& h)
{
    h.set ("off1", 1.0f);
    h.set ("off2", 1.0f);
    settle (h);
}

/** Module 1 alone, wet only, at pitch 0: a delay line of D plus the splice distance. */
void moduleOneWetOnly (ProcessorHarness& h, float delayMs, float feedbackPercent)
{
    h.set ("off2", 1.0f);
    h.set ("dryLvl", -32.0f);
    h.set ("delay1", delayMs);
    h.set ("feedback1", feedbackPercent);
    settle (h);
}

// The gain the tests expect for a level. At -32 dB and below it is exactly 0, not the 0.025 the
// formula would give; 6 dB gives about 1.995.
float levelGain (float dB)
{
    return dB <= -32.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

// Adds the samples from the first index up to, not including, the last. An impulse smeared over
// several samples keeps its sum while its peak drops, so the echo tests measure gain this way.
double sumOf (const float* data, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += data[i];
    return sum;
}

// Compares magnitudes, so a negative peak counts too. The strict comparison keeps the earliest of
// equal peaks, and silence gives the start index.
int indexOfPeak (const float* data, int from, int to)
{
    int best = from;
    for (int i = from; i < to; ++i)
        if (std::abs (data[i]) > std::abs (data[best]))
            best = i;
    return best;
}
} // namespace

//==============================================================================
TEST (PanLaw, UnityAtTheCentreAndTwoToThreeQuartersAtTheEnds)
{
    struct Case { float pan, left, right; };
    // The gains come from a = (pan + 1) / 2. At the centre a is 0.5, and 0.5^0.75 × 2^0.75 is 1;
    // at the right end a is 1, which leaves 2^0.75, or 1.6818, on the right and 0 on the left.
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f },
        { -1.0f, 1.6817928f, 0.0f },
        { 1.0f, 0.0f, 1.6817928f },
        { 0.5f, 0.5946036f, 1.3554030f },  // a = 0.75: (sqrt 0.25)^1.5 × 2^0.75, (sqrt 0.75)^1.5 × 2^0.75
        { -0.5f, 1.3554030f, 0.5946036f },
    };
    for (const auto& c : cases)
    {
        // Neither gain can be negative, so an output that was left unwritten fails the check.
        float left = -1.0f, right = -1.0f;
        Utils::panToGains (c.pan, left, right);
        EXPECT_NEAR (left, c.left, 2.0e-6f) << c.pan;
        EXPECT_NEAR (right, c.right, 2.0e-6f) << c.pan;
    }
}

//==============================================================================
TEST (BlockProcessing, WithModulesOffAStereoBlockPassesUnchangedButForTheClip)
{
    ProcessorHarness h;
    dryOnly (h);
    // An amplitude of 3 takes some samples past the limit of 2: an input of 2.6 must come out as
    // 2, while 1.7 must pass bit for bit.
    auto input = noise (2, 512, 3.0f);
    const auto& out = h.runBlock (input);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (out.getSample (c, i), juce::jlimit (-2.0f, 2.0f, input.getSample (c, i))) << c << " " << i;
}

TEST (BlockProcessing, ALevelChangeRampsAcrossTheNextBlockThenHolds)
{
    // Each change is heard as a linear ramp across the next block: sample i gets s + i (e - s) / n.
    struct Case { const char* id; float from, to; float startLeft, endLeft, startRight, endRight; };
    // The end gains for the dryPan row: the left falls from 1 to about 0.595 while the right rises
    // from 1 to about 1.355.
    float l05 = 0.0f, r05 = 0.0f;
    Utils::panToGains (0.5f, l05, r05);
    const Case cases[] = {
        { "inLvl", 0.0f, 6.0f, 1.0f, levelGain (6.0f), 1.0f, levelGain (6.0f) },
        { "outLvl", 0.0f, -12.0f, 1.0f, levelGain (-12.0f), 1.0f, levelGain (-12.0f) },
        { "dryLvl", -6.0f, -20.0f, levelGain (-6.0f), levelGain (-20.0f), levelGain (-6.0f), levelGain (-20.0f) },
        { "dryPan", 0.0f, 0.5f, 1.0f, l05, 1.0f, r05 },
    };

    for (const auto& c : cases)
    {
        const int n = 256;
        // A new harness for each row keeps the other parameters at rest, so the ramp comes from
        // one change.
        ProcessorHarness h;
        dryOnly (h);
        h.set (c.id, c.from);
        const auto input = constant (2, n, 0.25f);
        // Uses up the ramp to the row's starting value, so that the next ramp begins exactly
        // there.
        h.runBlock (input);
        h.set (c.id, c.to);
        // Copied rather than bound by reference, because the next line runs another block on the
        // same harness before this result is read.
        const auto ramped = h.runBlock (input);
        const auto held = h.runBlock (input);

        for (int i = 0; i < n; ++i)
        {
            // For inLvl the sample at 128 of 256 is halfway: 1 + 0.5 × 0.995 is about 1.498, so an
            // input of 0.25 gives about 0.374.
            const float left = c.startLeft + static_cast<float> (i) * (c.endLeft - c.startLeft) / static_cast<float> (n);
            const float right = c.startRight + static_cast<float> (i) * (c.endRight - c.startRight) / static_cast<float> (n);
            ASSERT_NEAR (ramped.getSample (0, i), 0.25f * left, 1.0e-6f) << c.id << " sample " << i;
            ASSERT_NEAR (ramped.getSample (1, i), 0.25f * right, 1.0e-6f) << c.id << " sample " << i;
            ASSERT_NEAR (held.getSample (0, i), 0.25f * c.endLeft, 1.0e-6f) << c.id;
            ASSERT_NEAR (held.getSample (1, i), 0.25f * c.endRight, 1.0e-6f) << c.id;
        }
    }
}

TEST (BlockProcessing, InputGainOfSixDecibelsEndsTheRampJustShortOfItsTarget)
{
    ProcessorHarness h;
    dryOnly (h);
    const int n = 100;
    const auto input = constant (2, n, 0.5f);
    h.runBlock (input);
    h.set ("inLvl", 6.0f);
    const auto& out = h.runBlock (input);
    // The gain for 6 dB is about 1.995. The last of 100 samples has made 99 of 100 steps and
    // stands at about 1.985, so the output is about 0.9927; the full gain starts with the next
    // block.
    const float g = std::pow (10.0f, 0.3f);
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1.0e-7f);
    EXPECT_NEAR (out.getSample (0, n - 1), 0.5f * (1.0f + (g - 1.0f) * 99.0f / 100.0f), 1.0e-6f);
}

TEST (BlockProcessing, SilenceLevelsSilenceTheirPath)
{
    ProcessorHarness dry;
    dryOnly (dry);
    dry.set ("dryLvl", -32.0f);
    // The level has to settle first, or the ramp down from the old gain would still sound in the
    // measured block.
    settle (dry);
    const auto input = noise (2, 2048);
    const auto& silentDry = dry.runBlock (input);
    EXPECT_EQ (silentDry.getMagnitude (0, 2048), 0.0f);

    // Module 1 at its -32 dB wet level gives nothing; at 0 dB it sounds.
    for (float wet : { -32.0f, 0.0f })
    {
        ProcessorHarness h;
        moduleOneWetOnly (h, 0.0f, 0.0f);
        h.set ("wetLvl1", wet);
        settle (h);
        const auto out = h.render (noise (2, 9600), { 512 });
        if (wet == -32.0f)
        {
            // Compared with exactly 0: the lowest level is a mute, not a very quiet signal.
            EXPECT_EQ (out.getMagnitude (0, 9600), 0.0f);
        }
        else
        {
            // The counterpart at 0 dB shows that the module was really sounding, so the silence in
            // the other case comes from the level.
            EXPECT_GT (out.getMagnitude (0, 9600), 0.1f);
        }
    }
}

TEST (BlockProcessing, ChannelTopologies)
{
    struct Case { int ins, outs; };
    for (const auto& c : { Case { 1, 1 }, Case { 1, 2 }, Case { 2, 2 } })
    {
        ProcessorHarness h (48000.0, 512, c.ins, c.outs);
        dryOnly (h);
        const auto input = noise (c.ins, 512, 0.5f, 7);
        const auto& out = h.runBlock (input);

        // The ring has one channel for each output, so a mono input with stereo output still gets
        // two.
        ASSERT_EQ (h.processor->getDelayBuffer().getNumChannels(), c.outs);
        // With one input, the remainder picks input channel 0 for both outputs, so the mono signal
        // must appear unchanged on each side.
        for (int ch = 0; ch < c.outs; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), input.getSample (ch % c.ins, i)) << c.ins << "->" << c.outs;

        // A mono input shows on both input meters alike.
        if (c.ins == 1)
        {
            EXPECT_EQ (h.processor->getInputLevelRight(), h.processor->getInputLevelLeft());
        }
    }
}

TEST (BlockProcessing, MonoSumsAStereoInputBeforeTheMetersAndTheRing)
{
    ProcessorHarness h;
    dryOnly (h);
    // No empty block follows, so the switch has to take full effect from the first sample of the
    // next block.
    h.set ("mono", 1.0f);
    auto input = noise (2, 512);
    input.clear (1, 0, 512); // only the left channel carries signal
    const auto& out = h.runBlock (input);

    for (int i = 0; i < 512; ++i)
    {
        // Mono is the mean of both channels, so with a silent right side each output gets half of
        // the left.
        const float expected = input.getSample (0, i) * 0.5f;
        ASSERT_EQ (out.getSample (0, i), expected);
        ASSERT_EQ (out.getSample (1, i), expected);
        // The one block before this was empty, so writing starts at ring index 0 and the ring
        // index equals the sample index.
        ASSERT_EQ (h.processor->getDelayBuffer().getSample (1, i), expected);
    }
    EXPECT_EQ (h.processor->getInputLevelLeft(), h.processor->getInputLevelRight());
}

TEST (BlockProcessing, TheWetPanFollowsThePanLaw)
{
    ProcessorHarness h (48000.0, 512, 1, 2);
    moduleOneWetOnly (h, 0.0f, 0.0f);
    h.set ("wetPan1", 0.5f);
    settle (h);
    const auto out = h.render (noise (1, 9600), { 512 });

    float left = 0.0f, right = 0.0f;
    Utils::panToGains (0.5f, left, right);
    ASSERT_GT (out.getMagnitude (0, 9600), 0.01f);
    // The input is mono, so both sides carry one wet signal w, as w × left and w × right.
    // Multiplying each by the other side's gain must give equal products, without knowing w and
    // without dividing by zero.
    for (int i = 0; i < 9600; ++i)
        ASSERT_NEAR (out.getSample (0, i) * right, out.getSample (1, i) * left, 1.0e-6f) << i;
}

TEST (BlockProcessing, AModuleSwitchedOffIsSilentInThatVeryBlock)
{
    ProcessorHarness h;
    moduleOneWetOnly (h, 0.0f, 0.0f);
    // Gets the module sounding first, so that there is something to cut off.
    h.render (noise (2, 9600), { 480 });
    // Switched with no settling block after it: unlike a level, the switch must not ramp.
    h.set ("off1", 1.0f);
    const auto& out = h.runBlock (noise (2, 480, 0.5f, 3));
    EXPECT_EQ (out.getMagnitude (0, 480), 0.0f);
}

//==============================================================================
TEST (Meters, AFullScaleInputShowsAtOnceAndSilenceFallsOverAFifthOfASecond)
{
    // 0.2 s is 8820 samples at 44.1 kHz and 9600 at 48 kHz: 20 blocks of a hundredth of a second
    // from 0 dB to -100 dB, 5 dB a block, from the block after the silence starts.
    for (double rate : { 44100.0, 48000.0 })
    {
        // A hundredth of a second is 441 or 480 samples, so the expected fall per block is the
        // same at both rates.
        const int block = static_cast<int> (rate / 100.0);
        ProcessorHarness h (rate, block);
        dryOnly (h);
        EXPECT_FLOAT_EQ (h.processor->getInputLevelLeft(), -100.0f); // prepared: the floor

        h.runBlock (constant (2, block, 1.0f));
        EXPECT_FLOAT_EQ (h.processor->getInputLevelLeft(), 0.0f);
        EXPECT_FLOAT_EQ (h.processor->getOutputLevelRight(), 0.0f);

        const auto silence = constant (2, block, 0.0f);
        for (int b = 1; b <= 22; ++b)
        {
            h.runBlock (silence);
            // The first silent block still expects 0 dB, the second -5 dB and the 21st -100 dB;
            // the 22nd checks that the meter stops at the floor.
            const float expected = std::max (-100.0f, -5.0f * static_cast<float> (b - 1));
            EXPECT_NEAR (h.processor->getInputLevelLeft(), expected, 1.0e-3f) << rate << " " << b;
            EXPECT_NEAR (h.processor->getInputLevelRight(), expected, 1.0e-3f) << rate << " " << b;
            EXPECT_NEAR (h.processor->getOutputLevelLeft(), expected, 1.0e-3f) << rate << " " << b;
        }
    }
}

TEST (Meters, ARiseJumpsAndEachMeterFollowsItsOwnChannel)
{
    ProcessorHarness h;
    dryOnly (h);
    auto input = constant (2, 480, 0.5f);
    // The right channel drops to 0.05, which is about -26 dB against -6 dB on the left. Both
    // meters must get there from -100 dB within one block.
    input.applyGain (1, 0, 480, 0.1f);
    h.runBlock (input);
    EXPECT_NEAR (h.processor->getInputLevelLeft(), 20.0f * std::log10 (0.5f), 1.0e-4f);
    EXPECT_NEAR (h.processor->getInputLevelRight(), 20.0f * std::log10 (0.05f), 1.0e-4f);
}

TEST (Meters, ReadZeroDecibelsBeforeTheFirstPreparation)
{
    // Built without the harness, so nothing has been prepared. The meters start at 0 dB here and
    // go to -100 dB with the preparation.
    VellumarkAudioProcessor processor;
    EXPECT_EQ (processor.getInputLevelLeft(), 0.0f);
    EXPECT_EQ (processor.getOutputLevelRight(), 0.0f);
}

TEST (Meters, AnEmptyBlockIsSeenAsSilence)
{
    // The empty block starts the fall, so the next block of silence already shows it.
    ProcessorHarness h;
    dryOnly (h);
    h.runBlock (constant (2, 480, 1.0f));
    h.runBlock (constant (2, 0, 0.0f));
    EXPECT_FLOAT_EQ (h.processor->getInputLevelLeft(), 0.0f);
    h.runBlock (constant (2, 480, 0.0f));
    // Without the empty block, this first block of silence would still show 0 dB, as in the fall
    // test above.
    EXPECT_NEAR (h.processor->getInputLevelLeft(), -5.0f, 1.0e-3f);
}

//==============================================================================
TEST (Clipping, TheRingHoldsTheInputWithinOneAndTheOutputStaysWithinTwo)
{
    ProcessorHarness h;
    dryOnly (h);
    h.set ("inLvl", 12.0f);
    const auto& out = h.runBlock (constant (2, 512, 0.9f));
    // The gain is still rising, but at sample 300 of 512 it is already about 2.75, so 0.9 has
    // become about 2.47 and is held at 2.
    EXPECT_FLOAT_EQ (out.getSample (0, 300), 2.0f);
    const auto& ring = h.processor->getDelayBuffer();
    // The same sample is held to 1 on its way into the ring, so the two paths have separate
    // limits.
    EXPECT_FLOAT_EQ (ring.getSample (0, 300), 1.0f);
    EXPECT_FLOAT_EQ (ring.getMagnitude (0, 512), 1.0f);
}

TEST (Clipping, FullFeedbackKeepsTheRingWithinTwo)
{
    ProcessorHarness h;
    h.set ("feedback1", 100.0f);
    h.set ("feedback2", 100.0f);
    // Both modules now feed both channels at full strength, so input and feedback can add up in
    // each ring channel.
    h.set ("fbBoth", 1.0f);
    h.set ("pitch2", 0.3f);
    h.render (noise (2, 48000, 1.0f), { 512 });
    const auto& ring = h.processor->getDelayBuffer();
    EXPECT_LE (ring.getMagnitude (0, 0, ring.getNumSamples()), 2.0f);
    EXPECT_LE (ring.getMagnitude (1, 0, ring.getNumSamples()), 2.0f);
    // Makes sure the upper bound was put to the test: had the feedback not built up, the ring
    // would have stayed within the 1 allowed for the input.
    EXPECT_GT (ring.getMagnitude (0, 0, ring.getNumSamples()), 1.0f); // the feedback got above the input
}

//==============================================================================
TEST (Exclusivity, TurningLinkOnSwitchesReverseLinkOffThroughTheHost)
{
    ProcessorHarness h;
    h.set ("revLink", 1.0f);
    h.runSilentBlock();
    // The link modes are a sum of bits. The values in these tests show link as 1, revLink as 4 and
    // panLink as 8.
    EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 4);

    h.set ("link", 1.0f);
    h.runSilentBlock();
    EXPECT_EQ (h.get ("revLink"), 0.0f);
    // The block that notices link still works with both bits, 1 + 4. The parameter of revLink is
    // already 0 by then, but it is read again with the next block.
    EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 5); // seen off from the next block on

    h.runSilentBlock();
    EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 1);
    EXPECT_EQ (h.get ("link"), 1.0f);
}

TEST (Exclusivity, TurningReverseLinkOnSwitchesLinkOffAndBothAtOnceLeaveLinkOn)
{
    {
        ProcessorHarness h;
        h.set ("link", 1.0f);
        h.set ("panLink", 1.0f);
        h.runSilentBlock();
        h.set ("revLink", 1.0f);
        h.runSilentBlock();
        EXPECT_EQ (h.get ("link"), 0.0f);
        // Here 13 is link 1, revLink 4 and panLink 8 together; the next block drops link and
        // leaves 12, so panLink is untouched by the exclusion.
        EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 13);
        h.runSilentBlock();
        EXPECT_EQ (h.processor->getLinkGroups().getLinkModes(), 12);
    }
    {
        ProcessorHarness h;
        // Lets the processor see both switches off first, so that the two changes below reach it
        // as turned on in the same block.
        h.runSilentBlock();
        h.set ("link", 1.0f);
        h.set ("revLink", 1.0f);
        h.runSilentBlock();
        h.runSilentBlock();
        EXPECT_EQ (h.get ("link"), 1.0f);
        EXPECT_EQ (h.get ("revLink"), 0.0f);
    }
}

TEST (Exclusivity, PingPongAndFeedbackBothExcludeEachOther)
{
    struct Case { const char* first; const char* second; };
    // Runs both orders, since the switch turned on last must win whichever of the two it is.
    for (const auto& c : { Case { "fbBoth", "pingPong" }, Case { "pingPong", "fbBoth" } })
    {
        ProcessorHarness h;
        h.set (c.first, 1.0f);
        h.runSilentBlock();
        h.set (c.second, 1.0f);
        h.runSilentBlock();
        EXPECT_EQ (h.get (c.first), 0.0f) << c.second << " on switches " << c.first << " off";
        EXPECT_EQ (h.get (c.second), 1.0f);
    }
}

TEST (Exclusivity, TheFirstBlockSwitchesTheOtherOffEvenWhenItIsAlreadyOff)
{
    // Counts notifications rather than reading the value, because a parameter that goes from off
    // to off shows no change.
    struct Counter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override { ++count; }
        void parameterGestureChanged (int, bool) override {}
        int count = 0;
    };

    ProcessorHarness h;
    h.set ("link", 1.0f);
    h.set ("fbBoth", 1.0f);
    Counter revLink, pingPong;
    h.parameter ("revLink").addListener (&revLink);
    h.parameter ("pingPong").addListener (&pingPong);
    h.runSilentBlock();
    // The second block checks that the notification is not repeated: the counts must stay at 1.
    h.runSilentBlock();
    // The counters are destroyed before the harness, so they are taken off the parameters while
    // both still exist.
    h.parameter ("revLink").removeListener (&revLink);
    h.parameter ("pingPong").removeListener (&pingPong);

    EXPECT_EQ (revLink.count, 1);
    EXPECT_EQ (pingPong.count, 1);
}

//==============================================================================
namespace
{
/** Module 1 as a delay at pitch 0 with feedback: settles, then takes one impulse. Returns the
    output from the impulse on, and the echo period. */
struct EchoRun
{
    juce::AudioBuffer<float> output;
    // Samples from the impulse to the largest later sample, which is the first echo: the set delay
    // plus the splice distance of the head.
    int period = 0;
};

EchoRun runEcho (ProcessorHarness& h, int ins, int samples)
{
    // Besides settling the head, this puts 24000 samples into the ring, so the impulse lands at
    // ring index 24000. The routing test counts on that number.
    h.render (constant (ins, 24000, 0.0f), { 480 }); // the first splice settles the head
    auto impulse = constant (ins, samples, 0.0f);
    impulse.setSample (0, 0, 1.0f);
    EchoRun run;
    run.output = h.render (impulse, { 480 });
    // Starts at 1 to leave out the sample at which the impulse itself arrives.
    run.period = indexOfPeak (run.output.getReadPointer (0), 1, samples);
    return run;
}
} // namespace

TEST (Feedback, EchoesDecayByTheFeedbackAmount)
{
    for (float percent : { 25.0f, 50.0f, 90.0f })
    {
        ProcessorHarness h (48000.0, 480, 1, 1);
        moduleOneWetOnly (h, 100.0f, percent);
        const auto run = runEcho (h, 1, 48000);
        // 100 ms is 4800 samples at 48 kHz, and the splice distance comes on top. It also makes
        // sure that the sums below do not start before the buffer.
        ASSERT_GT (run.period, 4800);

        const float* out = run.output.getReadPointer (0);
        // A quarter of the period on either side makes a window half a period wide, so
        // neighbouring echoes stay out of the sum.
        const int half = run.period / 4;
        double previous = sumOf (out, run.period - half, run.period + half);
        EXPECT_NEAR (previous, 1.0, 1.0e-3);
        // Stops before a window could run past the rendered 48000 samples.
        for (int k = 2; k <= 4 && (k + 1) * run.period < 48000; ++k)
        {
            const double echo = sumOf (out, k * run.period - half, k * run.period + half);
            // Each echo is compared with the one before it, so at 50 % the sums should go 1, 0.5,
            // 0.25, 0.125.
            EXPECT_NEAR (echo / previous, percent / 100.0f, 1.0e-3) << percent << "% echo " << k;
            previous = echo;
        }
    }
}

TEST (Feedback, RoutingTakesTheWetSignalToTheTabledChannels)
{
    // Module 1 alone reads ring channel 0; where does its feedback land?
    struct Case { const char* routing; int outs; bool intoChannel0, intoChannel1; };
    // With a single output there is no second channel to cross over to, so all three routings end
    // in channel 0.
    const Case cases[] = {
        { "", 2, true, false },         { "pingPong", 2, false, true }, { "fbBoth", 2, true, true },
        { "", 1, true, false },         { "pingPong", 1, true, false }, { "fbBoth", 1, true, false },
    };

    for (const auto& c : cases)
    {
        ProcessorHarness h (48000.0, 480, c.outs, c.outs);
        moduleOneWetOnly (h, 100.0f, 50.0f);
        if (*c.routing != 0)
            h.set (c.routing, 1.0f);
        // Long enough for the first echo yet short of the second. With the 24000 samples before
        // it, the ring of 77280 has not wrapped, so ring indices still count samples since the
        // start.
        const int length = 7000;
        const auto run = runEcho (h, c.outs, length);
        ASSERT_GT (run.period, 4800);

        // The impulse went in at ring index 24000; the first echo was written back one period later.
        const auto& ring = h.processor->getDelayBuffer();
        const int echoAt = 24000 + run.period;
        for (int channel = 0; channel < ring.getNumChannels(); ++channel)
        {
            // The echo has a sum of 1 and is fed back at 50 %, so a channel that takes it shows
            // 0.5 and the other one 0.
            const double fed = sumOf (ring.getReadPointer (channel), echoAt - 1000, echoAt + 1000);
            const bool expected = channel == 0 ? c.intoChannel0 : c.intoChannel1;
            EXPECT_NEAR (fed, expected ? 0.5 : 0.0, 1.0e-3) << c.routing << " outs " << c.outs << " channel " << channel;
        }
    }
}

//==============================================================================
namespace
{
struct Setting
{
    const char* name;
    // Applied in this order, one parameter at a time, before the settling block.
    std::vector<std::pair<const char*, float>> values;
};

const std::vector<Setting>& settings()
{
    // Built once and handed out by reference. The slicing test takes the first entry by index, so
    // a new setting is better added at the end.
    static const std::vector<Setting> all = {
        { "standard", { { "pitch1", 0.5f }, { "delay1", 200.0f }, { "pitch2", -0.3f }, { "feedback2", 30.0f } } },
        { "vintage", { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 1.0f }, { "pitch2", -1.0f } } },
        { "flange", { { "flange1", 1.0f }, { "flange2", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 0.4f } } },
        { "lfo", { { "lfo1", 2.0f }, { "pitch1", 0.2f }, { "lfo2", 0.5f }, { "pitch2", 0.5f } } },
        { "feedback", { { "feedback1", 70.0f }, { "feedback2", 60.0f }, { "pingPong", 1.0f }, { "delay1", 1500.0f },
                        { "delay2", 30.0f }, { "pitch1", 0.25f }, { "hicut2", 3000.0f } } },
        { "micro", { { "micropitch1", 1.0f }, { "pitch1", 0.3f }, { "micropitch2", 1.0f }, { "pitch2", -1.0f },
                     { "delay1", 0.0f }, { "delay2", 0.0f } } },
    };
    return all;
}

void apply (ProcessorHarness& h, const Setting& s)
{
    for (const auto& [id, value] : s.values)
        h.set (id, value);
    settle (h);
}
} // namespace

TEST (BlockSizes, WithConstantParametersTheOutputDoesNotDependOnTheBlockSize)
{
    const int length = 96000; // 2 s at 48 kHz: long enough to wrap the ring
    const auto input = noise (2, length, 0.5f, 11);
    // The mix covers single samples, odd lengths, an empty block in the middle of a run, and
    // 20000, which is more than the 8192 prepared for.
    const std::vector<std::vector<int>> patterns = {
        { 1 }, { 7 }, { 64 }, { 513 }, { 8192 }, { 1, 300, 17, 4096, 2, 8192, 0, 999 }, { 20000, 3 },
    };

    for (const auto& setting : settings())
    {
        // The reference and the runs are prepared alike, so their rings have equal length and the
        // division into blocks is the one thing that differs.
        ProcessorHarness reference (48000.0, 8192);
        apply (reference, setting);
        const auto expected = reference.render (input, { 256 });
        // Two silent outputs would agree as well, so the reference has to carry signal.
        ASSERT_GT (expected.getMagnitude (0, 0, length), 0.05f);

        for (const auto& pattern : patterns)
        {
            ProcessorHarness h (48000.0, 8192);
            apply (h, setting);
            const auto out = h.render (input, pattern);

            float worst = 0.0f;
            int worstAt = 0;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < length; ++i)
                {
                    const float d = std::abs (out.getSample (c, i) - expected.getSample (c, i));
                    if (d > worst)
                    {
                        worst = d;
                        worstAt = i;
                    }
                }
            // Reports the worst sample once per run with its place, instead of stopping at the
            // first small deviation.
            EXPECT_LT (worst, 1.0e-4f) << setting.name << ", blocks from " << pattern.front() << ", at " << worstAt;
        }
    }
}

TEST (BlockSizes, VintageSplicesDoNotDependOnTheBlockSizeOrThePreparedMaximum)
{
    // Each run is prepared with its own largest block, so the ring's length differs between runs;
    // the vintage drift must still wrap with the 1.6 s history, not with the ring. The runs go
    // past the first wrap, and the outputs must agree bit for bit.
    const std::vector<Setting> vintageSettings = {
        { "module 2 alone, -480 cents", { { "off1", 1.0f }, { "vintage2", 1.0f }, { "pitch2", -0.4f }, { "delay2", 5.0f } } },
        { "both, up and down, feedback", { { "vintage1", 1.0f }, { "vintage2", 1.0f }, { "pitch1", 0.5f }, { "pitch2", -1.0f },
                                           { "delay1", 30.0f }, { "feedback2", 40.0f } } },
    };
    const std::vector<std::vector<int>> patterns = { { 512 }, { 1 }, { 32 }, { 4096 }, { 1, 300, 17, 4096, 2, 0, 999 } };

    for (double rate : { 44100.0, 48000.0, 192000.0 })
    {
        // 2.2 s goes past the 1.6 s history and also past the longest ring here, which is 1.6 s
        // plus 4096 samples.
        const int length = static_cast<int> (rate * 2.2);
        const auto input = noise (2, length, 0.5f, 21);

        for (const auto& setting : vintageSettings)
        {
            std::vector<juce::AudioBuffer<float>> outputs;
            for (const auto& pattern : patterns)
            {
                // At 44.1 kHz, for instance, the run in single samples gets a ring of 70561
                // samples and the run in blocks of 4096 one of 74656.
                ProcessorHarness h (rate, *std::max_element (pattern.begin(), pattern.end()));
                apply (h, setting);
                outputs.push_back (h.render (input, pattern));
            }
            // Looks at the right channel, because the first setting has module 1 switched off.
            ASSERT_GT (outputs[0].getMagnitude (1, 0, length), 0.05f) << setting.name;

            for (size_t k = 1; k < outputs.size(); ++k)
            {
                // Stays at -1 while the runs agree. Both loops stop at the first differing sample,
                // and the comparison is exact, with no tolerance.
                int firstDifference = -1;
                for (int c = 0; c < 2 && firstDifference < 0; ++c)
                    for (int i = 0; i < length && firstDifference < 0; ++i)
                        if (outputs[k].getSample (c, i) != outputs[0].getSample (c, i))
                            firstDifference = i;
                EXPECT_EQ (firstDifference, -1) << rate << " Hz, " << setting.name << ", blocks from "
                                                << patterns[k].front() << " differ from blocks of 512";
            }
        }
    }
}

TEST (BlockSizes, NoiseGivesNoNaNInfinityOrSubnormalAtAnyRateAndBlockSize)
{
    const std::vector<int> blockSizes = { 0, 1, 2, 3, 64, 127, 1000, 4096, 8192, 0, 5, 8191, 300 };

    for (double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
    {
        for (const auto& setting : settings())
        {
            ProcessorHarness h (rate, 8192);
            apply (h, setting);
            // Set after the settling block, so full feedback ramps in during the run; it also
            // replaces the 70 % of the feedback setting.
            h.set ("feedback1", 100.0f);
            const auto out = h.render (noise (2, static_cast<int> (rate * 0.75), 1.0f, 5), blockSizes);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < out.getNumSamples(); ++i)
                {
                    const float x = out.getSample (c, i);
                    ASSERT_TRUE (std::isfinite (x)) << rate << " " << setting.name << " " << i;
                    // A value other than 0 must be at least FLT_MIN, the smallest normal float.
                    // Smaller ones are subnormal, and many processors calculate with those far
                    // more slowly.
                    ASSERT_TRUE (x == 0.0f || std::abs (x) >= FLT_MIN) << rate << " " << setting.name << " " << i;
                }
        }
    }
}

TEST (BlockSizes, TheRingHoldsOnePointSixSecondsPlusTheLargestBlock)
{
    struct Case { double rate; int block; int length; };
    // 1.6 s is 70560 samples at 44.1 kHz and 76800 at 48 kHz. A prepared block size of 0 counts as
    // 1, hence 76801.
    for (const auto& c : { Case { 44100.0, 512, 70560 + 512 }, Case { 48000.0, 8192, 76800 + 8192 }, Case { 48000.0, 0, 76801 } })
    {
        ProcessorHarness h (c.rate, c.block);
        EXPECT_EQ (h.processor->getDelayBufferLength(), c.length) << c.rate << " " << c.block;
    }
}

TEST (BlockSizes, ABlockLongerThanPreparedGoesThroughInSlices)
{
    const auto input = noise (2, 30000, 0.5f, 2);
    // Both harnesses are prepared for 64 samples. The single call of 30000 therefore has to be cut
    // into 468 full slices and a last one of 48, with the same result as separate blocks.
    ProcessorHarness small (48000.0, 64);
    apply (small, settings()[0]);
    ProcessorHarness large (48000.0, 64);
    apply (large, settings()[0]);

    const auto inSlices = small.render (input, { 64 });
    const auto whole = large.render (input, { 30000 });
    for (int i = 0; i < 30000; ++i)
        ASSERT_NEAR (whole.getSample (0, i), inSlices.getSample (0, i), 1.0e-5f) << i;
}

TEST (BlockSizes, ProcessingBeforePreparationGivesSilence)
{
    VellumarkAudioProcessor processor;
    // Filled with signal first, so the processor has to clear the block and cannot just return.
    juce::AudioBuffer<float> buffer = constant (2, 64, 0.5f);
    juce::MidiBuffer midi;
    processor.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

TEST (BlockProcessing, TheLongestDelayIsHeardThatLongAfterTheInput)
{
    // 1500 ms is most of the ring: the heads read far behind the newest sample and must still
    // read the samples that are due, not the newest one.
    ProcessorHarness h (48000.0, 512, 1, 1);
    moduleOneWetOnly (h, 1500.0f, 0.0f);
    h.render (constant (1, 4800, 0.0f), { 512 }); // the first splice settles the head
    auto impulse = constant (1, 80000, 0.0f);
    impulse.setSample (0, 0, 1.0f);
    const auto out = h.render (impulse, { 512 });

    // 1500 ms is 72000 samples at 48 kHz, out of a ring of 77312. Anything heard earlier would
    // have been read from the wrong place.
    EXPECT_EQ (out.getMagnitude (0, 0, 72000), 0.0f);
    const int peak = indexOfPeak (out.getReadPointer (0), 0, 80000);
    EXPECT_GE (peak, 72000 + 451) << "the search puts the head 451 to 750 samples behind the delayed write index";
    EXPECT_LE (peak, 72000 + 750);
    // The whole impulse must arrive once: a splice that dropped or repeated part of it would
    // change the sum.
    EXPECT_NEAR (sumOf (out.getReadPointer (0), 72000, 80000), 1.0, 1.0e-3);
}

TEST (BlockSizes, APreparationWithoutAUsableSampleRateGivesSilence)
{
    // NaN has a case of its own because comparisons with it are false, so a check for rate <= 0
    // would let it through.
    for (double rate : { 0.0, -48000.0, std::nan ("") })
    {
        ProcessorHarness h (48000.0, 512);
        // The harness has already been prepared at a valid rate, so this second call must also end
        // the readiness left by the first.
        h.processor->prepareToPlay (rate, 512);
        const auto& out = h.runBlock (constant (2, 512, 0.5f));
        EXPECT_EQ (out.getMagnitude (0, 512), 0.0f) << rate;
    }
}
