// What the processor tells its host about program changes that the host made itself.
#include "processor/VellumarkAudioProcessor.h"
#include "unit/helpers/ProgramChangeRecorder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

TEST (ProgramReports, TheHostsOwnProgramChangesAndRestoresAreNotReportedBack)
{
    // The state comes from a separate processor, so preparing it leaves the one under test
    // untouched.
    VellumarkAudioProcessor source;
    source.setCurrentProgram (26);
    juce::MemoryBlock saved;
    source.getStateInformation (saved);

    VellumarkAudioProcessor processor;
    ProgramChangeRecorder host (processor);

    struct Case
    {
        const char* call;
        std::function<void()> run;
        int program;
    };
    // The cases share one processor and depend on their order: program 0 loads nothing, so 12 from
    // the case before must remain. The last case selects 3 first, because the processor already
    // stands at 26 and the restore would otherwise change nothing visible.
    const Case cases[] = {
        { "program 7 on the message thread", [&] { processor.setCurrentProgram (7); }, 7 },
        { "program 12 on a host thread", [&] { std::thread ([&] { processor.setCurrentProgram (12); }).join(); }, 12 },
        { "program 0, which loads nothing", [&] { processor.setCurrentProgram (0); }, 12 },
        { "a restored state", [&] { processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize())); }, 26 },
        { "a restored state on a host thread", [&] {
              processor.setCurrentProgram (3);
              std::thread ([&] { processor.setStateInformation (saved.getData(), static_cast<int> (saved.getSize())); }).join();
          }, 26 },
    };

    for (const auto& c : cases)
    {
        c.run();
        EXPECT_EQ (processor.getCurrentProgram(), c.program) << c.call;
        // The record is never cleared, so each check also covers the calls before it.
        EXPECT_TRUE (host.programsReported.empty()) << c.call;
    }

    // The next change that does not come from the host is reported again, on the thread that
    // made it.
    processor.getPresetsLibrary().selectNextPreset();
    // The next preset after the restored 26 is 27. The size is asserted because the line below
    // indexes the record.
    ASSERT_EQ (host.programsReported.size(), 1u);
    EXPECT_EQ (host.programsReported[0], 27);

    // Joining before the check means the report must already be there, without a message loop
    // having run.
    std::thread ([&] { processor.getPresetsLibrary().selectPreset (5, true); }).join();
    ASSERT_EQ (host.programsReported.size(), 2u);
    EXPECT_EQ (host.programsReported[1], 5);
}

TEST (ProgramReports, AUserPresetIsReportedAsProgramZero)
{
    VellumarkAudioProcessor processor;
    processor.setCurrentProgram (14);
    auto& presets = processor.getPresetsLibrary();
    const auto id = presets.addUserPreset ("Reported", processor.getValueTreeState().copyState());

    // Attached only now, so that selecting program 14 and adding the preset are not in the record.
    ProgramChangeRecorder host (processor);
    presets.selectPreset (id, true);
    ASSERT_EQ (host.programsReported.size(), 1u);
    // User presets have ids but no program number of their own, so the host hears 0 while the
    // library keeps the real id.
    EXPECT_EQ (host.programsReported[0], 0);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (presets.isUserPreset());

    // The host's echo of program 0 loads nothing: the user preset stays current.
    processor.setCurrentProgram (0);
    EXPECT_EQ (presets.getCurrentPresetId(), id);

    // No fresh presets folder is set up here, so the added preset is removed again to keep it from
    // processors created later.
    presets.deleteCurrentUserPreset();
}
