/*
 * Resolves the ring's channel pointers and each module's feedback channel before the sample loop,
 * so that feed and limit only index arrays.
 */
#include "dsp/ShifterModuleDriver.h"

ShifterModuleDriver::Routing ShifterModuleDriver::makeRouting (juce::AudioBuffer<float>& ring, int numModules,
                                                               const Feedback& feedback)
{
    Routing routing {};
    routing.numChannels = ring.getNumChannels();
    routing.ringLength = ring.getNumSamples();
    routing.channels[0] = ring.getWritePointer (0);
    // A mono ring has no channel 1 to ask for.
    routing.channels[1] = ring.getWritePointer (routing.numChannels > 1 ? 1 : 0);
    // With two modules, ping-pong sends 0 to channel 1 and 1 to channel 0; the last modulo folds
    // both onto channel 0 in mono.
    for (int j = 0; j < numModules; ++j)
        routing.target[j] = (feedback.pingPong ? (j + 1) % numModules : j) % routing.numChannels;
    return routing;
}
