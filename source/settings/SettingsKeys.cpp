/*
 * Turns the stored scale into a usable factor; infinity would pass the sign test alone.
 */
#include "settings/SettingsKeys.h"

#include <cmath>

namespace SettingsKeys
{
double readScale (const juce::PropertySet& settings)
{
    const auto value = settings.getDoubleValue (scale, 1.0);
    return std::isfinite (value) && value > 0.0 ? value : 1.0;
}
} // namespace SettingsKeys
