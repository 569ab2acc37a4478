// Whatever sets a parameter, the block after it sees the value: the host's automation, the
// notifying setter, a state restore and a program change.
#include "unit/helpers/ProcessorHarness.h"
#include "parameters/BoolParameterReader.h"
#include "parameters/FloatParameterReader.h"
#include "parameters/ProcessorParameters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace
{
/** A reader of the same kind as the given one, bound to the same parameter and polled at once. */
std::unique_ptr<ParameterReader> pollNow (VellumarkAudioProcessor& processor, const ParameterReader& like,
                                          const juce::String& id)
{
    std::unique_ptr<ParameterReader> reader;
    if (dynamic_cast<const BoolParameterReader*> (&like) != nullptr)
        reader = std::make_unique<BoolParameterReader>();
    else
        reader = std::make_unique<FloatParameterReader>();
    reader->bind (processor.getValueTreeState(), id);
    return reader;
}

/** Each module reader's normalised value against a fresh poll of its parameter; the number of
    readers that differ. */
int countStaleReaders (VellumarkAudioProcessor& processor)
{
    int stale = 0;
    for (int m = 0; m < 2; ++m)
    {
        auto& module = processor.getModule (m);
        for (const auto& entry : module.readerTable)
        {
            const auto fresh = pollNow (processor, *entry.reader, module.parameterId (entry.id));
            stale += fresh->normalised == entry.reader->normalised ? 0 : 1;
        }
    }
    return stale;
}

/** Some other normalised value of a parameter (a switch's other side, a float's other half). */
float otherValue (const juce::RangedAudioParameter& p)
{
    return p.getValue() < 0.5f ? 0.75f : 0.25f;
}

bool anyLinkOn (ProcessorHarness& h)
{
    namespace Ids = ProcessorParameters::Ids;
    return h.parameter (Ids::link).getValue() >= 0.5f || h.parameter (Ids::revLink).getValue() >= 0.5f
           || h.parameter (Ids::panLink).getValue() >= 0.5f;
}
} // namespace

TEST (ParameterChanges, EveryModuleReaderHoldsTheValueOneBlockAfterAnySetterSetsItsParameter)
{
    struct Setter
    {
        const char* name;
        std::function<void (ProcessorHarness&, juce::RangedAudioParameter&, float)> set;
    };
    const Setter setters[] = {
        { "the host's automation", [] (ProcessorHarness&, juce::RangedAudioParameter& p, float v) {
              // As the VST3 client applies a change the host sends with a block.
              p.setValue (v);
              p.sendValueChangedMessageToListeners (v);
          } },
        { "the notifying setter", [] (ProcessorHarness&, juce::RangedAudioParameter& p, float v) {
              p.setValueNotifyingHost (v);
          } },
        { "a state restore", [] (ProcessorHarness& h, juce::RangedAudioParameter& p, float v) {
              // A state saved with that one value changed, restored into the running processor.
              ProcessorHarness other;
              other.parameter (p.getParameterID()).setValueNotifyingHost (v);
              juce::MemoryBlock state;
              other.processor->getStateInformation (state);
              h.processor->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
          } },
    };

    for (const auto& setter : setters)
    {
        ProcessorHarness h;
        h.runSilentBlock();
        for (int m = 0; m < 2; ++m)
        {
            auto& module = h.processor->getModule (m);
            for (const auto& entry : module.readerTable)
            {
                const auto id = module.parameterId (entry.id);
                auto& parameter = h.parameter (id);
                const float before = entry.reader->normalised;
                setter.set (h, parameter, otherValue (parameter));
                h.runSilentBlock (32);

                const auto fresh = pollNow (*h.processor, *entry.reader, id);
                EXPECT_NE (entry.reader->normalised, before) << setter.name << ", " << id;
                EXPECT_EQ (entry.reader->normalised, fresh->normalised) << setter.name << ", " << id;
                EXPECT_TRUE (entry.reader->changed) << setter.name << ", " << id;
                EXPECT_EQ (countStaleReaders (*h.processor), 0) << setter.name << ", " << id;

                h.runSilentBlock (32);
                EXPECT_FALSE (entry.reader->changed) << setter.name << ", " << id << ": the block after";
            }
        }
    }
}

TEST (ParameterChanges, AfterAProgramChangeTheNextBlockHoldsEveryValueOfTheProgram)
{
    // Without a link the modules' values stand as the program sets them; with one the link moves
    // them on in that block, so only programs without a link are compared.
    ProcessorHarness h;
    int compared = 0;
    for (int program = 1; program < h.processor->getNumPrograms(); ++program)
    {
        h.processor->setCurrentProgram (program);
        const bool linked = anyLinkOn (h);
        h.runSilentBlock (32);
        if (linked)
            continue;
        EXPECT_EQ (countStaleReaders (*h.processor), 0) << "program " << program;
        ++compared;
    }
    EXPECT_GT (compared, 5);
}
