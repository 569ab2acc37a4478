#include "processor/VellumarkAudioProcessor.h"

#include "processor/ProcessorParameters.h"
#include "processor/SharedConstants.h"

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
        module->bindParameters (*valueTreeState);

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
                                                                  &fbBothReader, &pingPongReader, &linkReader,
                                                                  &revLinkReader, &panLinkReader })
        reader->update();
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
