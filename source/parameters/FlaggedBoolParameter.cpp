/*
 * Marks the switch as set, so its reader table polls it.
 */
#include "parameters/FlaggedBoolParameter.h"

void FlaggedBoolParameter::valueChanged (bool)
{
    changeLink.raise();
}
