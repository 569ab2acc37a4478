#include "unit/helpers/PresetTestSupport.h"
#include "unit/helpers/ProcessorHarness.h"
#include "utilities/PanUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>
#include <vector>

// The mix keeps each level's gain and each pan's gains from block to block while the value stays;
// these tests change the values in every way a session can and check that the gains heard are
// always those of the values the parameters hold.

namespace
{
using Values = std::vector<std::pair<const char*, float>>;

float levelGain (float dB)
{
    return dB <= -32.0f ? 0.0f : std::pow (10.0f, dB * 0.05f);
}

void setAll (ProcessorHarness& h, const Values& values)
{
    for (const auto& [id, value] : values)
        h.set (id, value);
}

juce::AudioBuffer<float> constant (int samples, float value)
{
    juce::AudioBuffer<float> b (2, samples);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

/** What the processor sounds: the dry path alone, or one module's wet signal alone. */
enum Path { dryPath, module1, module2 };

Values pathSettings (Path path)
{
    switch (path)
    {
        case dryPath: return { { "off1", 1.0f }, { "off2", 1.0f } };
        case module1: return { { "off2", 1.0f }, { "dryLvl", -32.0f }, { "delay1", 0.0f } };
        case module2: return { { "off1", 1.0f }, { "dryLvl", -32.0f }, { "delay2", 0.0f } };
    }
    return {};
}

/** A state text with the given values and the path's settings (which win), taken from a processor of its own. */
juce::String stateWith (Path path, const Values& values)
{
    VellumarkAudioProcessor source;
    for (const auto& [id, value] : values)
        PresetTestSupport::setPlainValue (source, id, value);
    for (const auto& [id, value] : pathSettings (path))
        PresetTestSupport::setPlainValue (source, id, value);
    return PresetTestSupport::stateText (source);
}

struct Scenario
{
    const char* name;
    Path path;
    std::function<void (ProcessorHarness&)> change;
};

/** Runs blocks of a constant input until the changes have passed the ramps (and a pan link its
    one block of propagation), then compares the last block with the gains of the values the
    parameters hold. The dry path is exact arithmetic; a module at pitch 0 and delay 0 plays the
    constant through its high-cut, which passes it within a few parts per million. */
void expectGainsOfTheHeldValues (ProcessorHarness& h, const Scenario& s)
{
    const float x = 0.25f;
    const int n = 256;
    for (int b = 0; b < 4; ++b)
        h.runBlock (constant (n, x));
    const auto& out = h.runBlock (constant (n, x));

    const int number = s.path == module2 ? 2 : 1;
    const auto id = [number] (const char* prefix) { return juce::String (prefix) + juce::String (number); };
    const float in = x * levelGain (h.get ("inLvl"));
    const float output = levelGain (h.get ("outLvl"));
    float left = 0.0f, right = 0.0f;
    if (s.path == dryPath)
    {
        Utils::panToGains (h.get ("dryPan"), left, right);
        const float dry = levelGain (h.get ("dryLvl"));
        left = output * dry * left;
        right = output * dry * right;
    }
    else
    {
        Utils::panToGains (h.get (id ("wetPan")), left, right);
        const float wet = levelGain (h.get (id ("wetLvl")));
        left = wet * left * output;
        right = wet * right * output;
    }

    const float tolerance = s.path == dryPath ? 0.0f : 1.0e-5f;
    for (int i = 0; i < n; ++i)
    {
        ASSERT_NEAR (out.getSample (0, i), in * left, tolerance * std::abs (in * left) + 1.0e-7f) << s.name << " sample " << i;
        ASSERT_NEAR (out.getSample (1, i), in * right, tolerance * std::abs (in * right) + 1.0e-7f) << s.name << " sample " << i;
    }
}
} // namespace

TEST (MixGains, FollowEveryKindOfChangeOfTheLevelsAndPans)
{
    PresetTestSupport::freshPresetsFolder();

    const auto block = [] (ProcessorHarness& h) { h.runBlock (constant (256, 0.25f)); };
    const auto changedAndBack = [block] (Values there, Values back) {
        return [=] (ProcessorHarness& h) {
            setAll (h, there);
            block (h);
            block (h);
            setAll (h, back);
        };
    };
    const auto restore = [] (Path path, Values values) {
        return [=] (ProcessorHarness& h) { PresetTestSupport::setStateText (*h.processor, stateWith (path, values)); };
    };
    const auto presetLoad = [] (Path path, Values values) {
        return [=] (ProcessorHarness& h) {
            VellumarkAudioProcessor source;
            PresetTestSupport::setStateText (source, stateWith (path, values));
            auto& library = h.processor->getPresetsLibrary();
            library.selectPreset (library.addUserPreset ("Gains", source.getValueTreeState().copyState()), true);
        };
    };
    const auto fromAnotherThread = [] (std::function<void (ProcessorHarness&)> change) {
        return [=] (ProcessorHarness& h) { std::thread ([&h, change] { change (h); }).join(); };
    };

    const Values levels = { { "inLvl", -3.0f }, { "outLvl", 4.5f }, { "dryLvl", -7.5f }, { "dryPan", -0.35f },
                            { "wetLvl1", -11.0f }, { "wetPan1", 0.6f }, { "wetLvl2", -2.0f }, { "wetPan2", -0.8f } };
    const Values start = { { "inLvl", 2.0f }, { "outLvl", -1.0f }, { "dryLvl", -4.0f }, { "dryPan", 0.25f },
                           { "wetLvl1", -5.0f }, { "wetPan1", -0.2f }, { "wetLvl2", -9.0f }, { "wetPan2", 0.45f } };

    const Scenario scenarios[] = {
        { "dry: host automation", dryPath, [] (ProcessorHarness& h) { setAll (h, { { "dryLvl", -20.0f }, { "dryPan", 0.9f }, { "outLvl", 6.0f } }); } },
        { "dry: changed and changed back", dryPath, changedAndBack ({ { "dryLvl", -20.0f }, { "dryPan", 0.9f }, { "inLvl", 6.0f } },
                                                                   { { "dryLvl", -4.0f }, { "dryPan", 0.25f }, { "inLvl", 2.0f } }) },
        { "dry: changed and back between two blocks", dryPath, [] (ProcessorHarness& h) {
              setAll (h, { { "dryPan", -1.0f }, { "outLvl", -12.0f } });
              setAll (h, { { "dryPan", 0.25f }, { "outLvl", -1.0f } });
          } },
        { "dry: state restore", dryPath, restore (dryPath, levels) },
        { "dry: preset load", dryPath, presetLoad (dryPath, levels) },
        { "dry: program change", dryPath, [] (ProcessorHarness& h) {
              h.processor->setCurrentProgram (19);
              h.runBlock (constant (256, 0.25f));
              setAll (h, pathSettings (dryPath));
          } },
        { "dry: set on another thread", dryPath, fromAnotherThread ([] (ProcessorHarness& h) {
              setAll (h, { { "dryPan", -0.6f }, { "outLvl", 1.5f } });
          }) },
        { "module 1: host automation", module1, [] (ProcessorHarness& h) { setAll (h, { { "wetLvl1", -1.0f }, { "wetPan1", 1.0f } }); } },
        { "module 1: changed and changed back", module1, changedAndBack ({ { "wetLvl1", -30.0f }, { "wetPan1", -1.0f }, { "outLvl", 3.0f } },
                                                                       { { "wetLvl1", -5.0f }, { "wetPan1", -0.2f }, { "outLvl", -1.0f } }) },
        { "module 1: state restore", module1, restore (module1, levels) },
        { "module 1: preset load", module1, presetLoad (module1, levels) },
        { "module 2: host automation", module2, [] (ProcessorHarness& h) { setAll (h, { { "wetLvl2", -16.0f }, { "wetPan2", -0.1f } }); } },
        { "module 2: changed and changed back", module2, changedAndBack ({ { "wetLvl2", 0.0f }, { "wetPan2", 0.0f } },
                                                                       { { "wetLvl2", -9.0f }, { "wetPan2", 0.45f } }) },
        { "module 2: state restore", module2, restore (module2, levels) },
        { "module 2: preset load", module2, presetLoad (module2, levels) },
        // Pan link mirrors module 1's pan onto module 2 from the audio thread, the copy command
        // from the message thread.
        { "module 2: pan link from module 1", module2, [block] (ProcessorHarness& h) {
              h.set ("panLink", 1.0f);
              block (h);
              h.set ("wetPan1", 0.7f);
          } },
        { "module 2: copy from another thread", module2, fromAnotherThread ([] (ProcessorHarness& h) {
              h.set ("wetPan1", -0.55f);
              h.processor->applyLinkModes (1, ParameterLinkGroups::panLink);
          }) },
    };

    for (const auto& s : scenarios)
    {
        ProcessorHarness h;
        setAll (h, start);
        setAll (h, pathSettings (s.path));
        for (int b = 0; b < 20; ++b) // the module's first head has faded in, and every gain is cached
            h.runBlock (constant (256, 0.25f));

        s.change (h);
        expectGainsOfTheHeldValues (h, s);
    }
}
