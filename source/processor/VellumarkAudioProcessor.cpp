#include "processor/VellumarkAudioProcessor.h"

#include "processor/ProcessorParameters.h"
#include "processor/JsonReader.h"
#include "processor/JsonWriter.h"
#include "processor/SharedConstants.h"
#include "processor/StateConversion.h"

#include <optional>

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

    presetsLibrary.init (*valueTreeState, &sharedData.getLock());
}

VellumarkAudioProcessor::~VellumarkAudioProcessor()
{
    modules.clear();
    presetsLibrary.detach();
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
    return static_cast<int> (presetsLibrary.getFactoryPresets().size());
}

int VellumarkAudioProcessor::getCurrentProgram()
{
    const auto id = presetsLibrary.getCurrentPresetId();
    if (id >= PresetsLibrary::firstUserId)
        return 0;

    return presetsLibrary.findPreset (id).id == id ? id : 0;
}

void VellumarkAudioProcessor::setCurrentProgram (int index)
{
    // Program 0 is the start-up state and is never reloaded; positions past the built-in list
    // (which would otherwise reach user preset ids) are ignored.
    if (index <= 0 || index >= getNumPrograms())
        return;

    presetsLibrary.selectPreset (index, true);
}

const juce::String VellumarkAudioProcessor::getProgramName (int index)
{
    const auto& presets = presetsLibrary.getFactoryPresets();
    if (index < 0 || index >= static_cast<int> (presets.size()))
        return {};

    return presets[static_cast<size_t> (index)].name;
}

void VellumarkAudioProcessor::changeProgramName (int, const juce::String&)
{
}

void VellumarkAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    // A fresh copy: the live tree is brought up to date from the parameters only by the parameter
    // state's timer, and copyState flushes pending changes under the parameter state's lock. The
    // flush may mark the preset modified, so the library is read after it.
    const auto state = valueTreeState->copyState();

    auto* object = new juce::DynamicObject();
    const juce::var json (object);
    object->setProperty (StateIds::presetName, presetsLibrary.getCurrentPreset().name);
    object->setProperty (StateIds::userPreset, presetsLibrary.isUserPreset());
    object->setProperty (StateIds::modifiedPreset, presetsLibrary.isModified());
    Utils::valueTreeToJSON (*object, state);

    juce::MemoryOutputStream out (256);
    Utils::JsonWriter::write (out, json);
    destData.replaceAll (out.getData(), out.getDataSize());
}

void VellumarkAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::var json;
    if (sizeInBytes <= 0 || Utils::JsonReader::parse (data, static_cast<size_t> (sizeInBytes), json).failed())
        return;

    auto* object = json.getDynamicObject();
    if (object == nullptr)
        return;

    bool user = false;
    if (object->hasProperty (StateIds::userPreset))
    {
        user = static_cast<bool> (object->getProperty (StateIds::userPreset));
        object->removeProperty (StateIds::userPreset);
    }

    if (object->hasProperty (StateIds::presetName))
    {
        const auto id = presetsLibrary.findPresetIdByName (object->getProperty (StateIds::presetName).toString(), user);
        if (id != 0)
            presetsLibrary.selectPreset (id, false);
        object->removeProperty (StateIds::presetName);
    }

    std::optional<bool> storedModified;
    if (object->hasProperty (StateIds::modifiedPreset))
    {
        storedModified = static_cast<bool> (object->getProperty (StateIds::modifiedPreset));
        object->removeProperty (StateIds::modifiedPreset);
    }

    juce::ValueTree state ("STATE");
    Utils::jsonToValueTree (state, object);
    valueTreeState->replaceState (state);

    // Replacing the state writes the restored values into the tree, which the library takes as a
    // change; the stored flag is therefore applied after it, so that it is the one that holds.
    if (storedModified.has_value())
        presetsLibrary.setModified (*storedModified);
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

SharedInstanceData& VellumarkAudioProcessor::getSharedInstanceData()
{
    return sharedData;
}

PresetsLibrary& VellumarkAudioProcessor::getPresetsLibrary()
{
    return presetsLibrary;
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
