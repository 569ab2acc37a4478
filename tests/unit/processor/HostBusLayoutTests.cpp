// The bus rule under the host that the VST3 client names to the processor: a host that keeps
// passing the output bus at its default width (Ardour up to 7.3, and Mixbus, built on it) is
// refused a mono output; every other host gets the whole rule.
#include "processor/VellumarkAudioProcessor.h"

#include <gtest/gtest.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wshadow")
#include <pluginterfaces/vst/ivsthostapplication.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace
{
/** A host context that answers for IHostApplication with the given name (or none: a context
    without that interface), and counts the references it hands out. */
class FakeHostContext : public Steinberg::Vst::IHostApplication
{
public:
    FakeHostContext (std::optional<std::u16string> nameIn, bool nameFailsIn = false)
        : name (std::move (nameIn)), nameFails (nameFailsIn) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID wanted, void** obj) override
    {
        const bool wantsHost = std::memcmp (wanted, Steinberg::Vst::IHostApplication_iid, sizeof (Steinberg::TUID)) == 0;
        const bool wantsBase = std::memcmp (wanted, Steinberg::FUnknown_iid, sizeof (Steinberg::TUID)) == 0;
        if (wantsBase || (wantsHost && name.has_value()))
        {
            addRef();
            *obj = this;
            return Steinberg::kResultOk;
        }
        *obj = nullptr;
        return Steinberg::kNoInterface;
    }

    Steinberg::uint32 PLUGIN_API addRef() override { return static_cast<Steinberg::uint32> (++references); }
    Steinberg::uint32 PLUGIN_API release() override { return static_cast<Steinberg::uint32> (--references); }

    Steinberg::tresult PLUGIN_API getName (Steinberg::Vst::String128 out) override
    {
        if (nameFails)
            return Steinberg::kResultFalse;
        const auto length = std::min<size_t> (name->size(), 127);
        std::copy_n (name->data(), length, out);
        out[length] = 0;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API createInstance (Steinberg::TUID, Steinberg::TUID, void** obj) override
    {
        *obj = nullptr;
        return Steinberg::kNotImplemented;
    }

    int references = 0;

private:
    std::optional<std::u16string> name;
    bool nameFails;
};

bool accepts (const VellumarkAudioProcessor& processor, const juce::AudioChannelSet& input, const juce::AudioChannelSet& output)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (input);
    layout.outputBuses.add (output);
    return processor.isBusesLayoutSupported (layout);
}
} // namespace

TEST (HostBusLayout, AHostThatKeepsTheDefaultWidthsIsRefusedAMonoOutputOnly)
{
    using Set = juce::AudioChannelSet;
    struct Case
    {
        const char* what;
        std::optional<std::u16string> name; // none: the context has no IHostApplication
        bool keepsDefaultWidths;
    };
    const Case cases[] = {
        { "Ardour", u"Ardour", true },
        { "Mixbus", u"Mixbus", true },
        { "Mixbus32C", u"Mixbus32C", true },
        { "REAPER", u"REAPER", false },
        { "a host that names Ardour later in its name", u"Not Ardour", false },
        { "an empty name", u"", false },
        { "a context without IHostApplication", std::nullopt, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        VellumarkAudioProcessor processor;
        FakeHostContext host (c.name);
        processor.setIHostApplication (&host);
        EXPECT_EQ (host.references, 0) << "every reference taken is released";

        EXPECT_TRUE (accepts (processor, Set::mono(), Set::stereo()));
        EXPECT_EQ (accepts (processor, Set::mono(), Set::mono()), ! c.keepsDefaultWidths);
        EXPECT_TRUE (accepts (processor, Set::stereo(), Set::stereo()));
        EXPECT_FALSE (accepts (processor, Set::stereo(), Set::mono()));
        EXPECT_FALSE (accepts (processor, Set::mono(), Set::disabled()));
        EXPECT_FALSE (accepts (processor, Set::disabled(), Set::stereo()));
    }
}

TEST (HostBusLayout, AHostThatGivesNoNameOrNoContextGetsTheWholeRule)
{
    using Set = juce::AudioChannelSet;
    VellumarkAudioProcessor processor;

    // Named Ardour first, then a context whose name cannot be read: the later context decides.
    FakeHostContext ardour (u"Ardour");
    processor.setIHostApplication (&ardour);
    ASSERT_FALSE (accepts (processor, Set::mono(), Set::mono()));

    FakeHostContext unnamed (u"Ardour", true);
    processor.setIHostApplication (&unnamed);
    EXPECT_EQ (unnamed.references, 0);
    EXPECT_TRUE (accepts (processor, Set::mono(), Set::mono()));

    processor.setIHostApplication (&ardour);
    processor.setIHostApplication (nullptr);
    EXPECT_TRUE (accepts (processor, Set::mono(), Set::mono()));
}
