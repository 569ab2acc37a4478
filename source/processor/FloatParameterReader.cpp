/*
 * Stores the converted parameter value as it comes, without further rounding.
 */
#include "processor/FloatParameterReader.h"

void FloatParameterReader::readValue()
{
    value = convertNormalised();
}
