/*
 * Refreshes the value in parameter units from the stored normalised one.
 */
#include "parameters/FloatParameterReader.h"

void FloatParameterReader::readValue()
{
    value = convertNormalised();
}
