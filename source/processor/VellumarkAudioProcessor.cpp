#include "processor/VellumarkAudioProcessor.h"

#include "processor/ProcessorParameters.h"
#include "processor/SharedConstants.h"

#include <algorithm>

VellumarkAudioProcessor::VellumarkAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::mono(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    ProcessorParameters::addToLayout (layout);

    modules.resize (2);
    for (int k = 1; k <= 2; ++k)
    {
        auto module = std::make_unique<ShifterModule> (static_cast<juce::uint8> (k));
        module->addParameters (layout);
        modules[static_cast<size_t> (k - 1)] = std::move (module);
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (*this, nullptr, "STATE", std::move (layout));

    for (auto& module : modules)
        module->bindParameters (*valueTreeState, linkGroups);

    namespace Ids = ProcessorParameters::Ids;
    inputLevelReader.bind (*valueTreeState, Ids::inLvl);
    outputLevelReader.bind (*valueTreeState, Ids::outLvl);
    dryLevelReader.bind (*valueTreeState, Ids::dryLvl);
    dryPanReader.bind (*valueTreeState, Ids::dryPan);
    monoReader.bind (*valueTreeState, Ids::mono);
    linkReader.bind (*valueTreeState, Ids::link);
    revLinkReader.bind (*valueTreeState, Ids::revLink);
    panLinkReader.bind (*valueTreeState, Ids::panLink);
    pingPongReader.bind (*valueTreeState, Ids::pingPong);
    fbBothReader.bind (*valueTreeState, Ids::fbBoth);
}

VellumarkAudioProcessor::~VellumarkAudioProcessor()
{
    modules.clear();
    valueTreeState.reset();
}

const juce::String VellumarkAudioProcessor::getName() const
{
    return productName;
}

void VellumarkAudioProcessor::prepareToPlay (double, int)
{
}

void VellumarkAudioProcessor::releaseResources()
{
}

void VellumarkAudioProcessor::processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    for (auto* reader : std::initializer_list<ParameterReader*> { &inputLevelReader, &outputLevelReader,
                                                                  &dryLevelReader, &dryPanReader, &monoReader,
                                                                  &linkReader, &revLinkReader, &panLinkReader,
                                                                  &pingPongReader, &fbBothReader })
        reader->update();

    updateLinkModes();
    updateFeedbackRouting();

    for (auto& module : modules)
        module->updateParameters();
}

namespace
{
void switchOffThroughHost (juce::RangedAudioParameter* parameter)
{
    parameter->setValueNotifyingHost (0.0f);
}
} // namespace

void VellumarkAudioProcessor::updateLinkModes()
{
    if (! (linkReader.changed || revLinkReader.changed || panLinkReader.changed))
        return;

    // The switch turned on last wins; the one it switches off is seen off from the next block on.
    if (linkReader.changed)
    {
        if (linkReader.value)
            switchOffThroughHost (revLinkReader.parameter);
    }
    else if (revLinkReader.changed && revLinkReader.value)
    {
        switchOffThroughHost (linkReader.parameter);
    }

    const auto modes = static_cast<juce::uint8> ((linkReader.value ? ParameterLinkGroups::link : 0)
                                                 | (revLinkReader.value ? ParameterLinkGroups::reverseLink : 0)
                                                 | (panLinkReader.value ? ParameterLinkGroups::panLink : 0));
    linkGroups.setLinkModes (modes);

    if (modes != 0)
        applyLinkModes (1, modes);
}

void VellumarkAudioProcessor::updateFeedbackRouting()
{
    if (fbBothReader.changed)
    {
        if (fbBothReader.value)
            switchOffThroughHost (pingPongReader.parameter);
    }
    else if (pingPongReader.changed && pingPongReader.value)
    {
        switchOffThroughHost (fbBothReader.parameter);
    }
}

void VellumarkAudioProcessor::applyLinkModes (juce::uint8 moduleNumber, juce::uint8 modes)
{
    auto found = std::find_if (modules.begin(), modules.end(),
                               [moduleNumber] (const auto& m) { return m->moduleNumber == moduleNumber; });
    if (found == modules.end())
        return;

    for (auto* reader : (*found)->linkedReaders)
        linkGroups.propagateFrom (reader, modes);
}

double VellumarkAudioProcessor::getTailLengthSeconds() const
{
    return 0.0;
}

bool VellumarkAudioProcessor::acceptsMidi() const
{
    return false;
}

bool VellumarkAudioProcessor::producesMidi() const
{
    return false;
}

bool VellumarkAudioProcessor::isMidiEffect() const
{
    return false;
}

juce::AudioProcessorEditor* VellumarkAudioProcessor::createEditor()
{
    return nullptr;
}

bool VellumarkAudioProcessor::hasEditor() const
{
    return false;
}

int VellumarkAudioProcessor::getNumPrograms()
{
    return 1;
}

int VellumarkAudioProcessor::getCurrentProgram()
{
    return 0;
}

void VellumarkAudioProcessor::setCurrentProgram (int)
{
}

const juce::String VellumarkAudioProcessor::getProgramName (int)
{
    return "default";
}

void VellumarkAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void VellumarkAudioProcessor::getStateInformation (juce::MemoryBlock&)
{
}

void VellumarkAudioProcessor::setStateInformation (const void*, int)
{
}

bool VellumarkAudioProcessor::isLayoutSupported (const juce::AudioChannelSet& input,
                                                 const juce::AudioChannelSet& output)
{
    const auto mono = juce::AudioChannelSet::mono();
    const auto stereo = juce::AudioChannelSet::stereo();

    if (input != mono && input != stereo)
        return false;
    if (output != mono && output != stereo)
        return false;

    return ! (input == stereo && output == mono);
}

bool VellumarkAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.inputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainInputChannelSet();
    const auto output = layouts.outputBuses.isEmpty() ? juce::AudioChannelSet::disabled() : layouts.getMainOutputChannelSet();
    return isLayoutSupported (input, output);
}

juce::AudioProcessorValueTreeState& VellumarkAudioProcessor::getValueTreeState()
{
    return *valueTreeState;
}

float VellumarkAudioProcessor::getInputLevelLeft() const { return publishedLevels[0].load(); }
float VellumarkAudioProcessor::getInputLevelRight() const { return publishedLevels[1].load(); }
float VellumarkAudioProcessor::getOutputLevelLeft() const { return publishedLevels[2].load(); }
float VellumarkAudioProcessor::getOutputLevelRight() const { return publishedLevels[3].load(); }

ShifterModule& VellumarkAudioProcessor::getModule (int index)
{
    return *modules[static_cast<size_t> (index)];
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VellumarkAudioProcessor();
}
