/*
 * Raises the change bit; the reader fetches the value itself later.
 */
#include "parameters/FlaggedFloatParameter.h"

void FlaggedFloatParameter::valueChanged (float)
{
    changeLink.raise();
}
