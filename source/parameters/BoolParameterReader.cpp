/*
 * Turns the clamped and snapped parameter value into an on/off state.
 */
#include "parameters/BoolParameterReader.h"

void BoolParameterReader::readValue()
{
    value = convertNormalised() != 0.0f;
}
