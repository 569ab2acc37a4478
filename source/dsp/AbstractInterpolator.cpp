/*
 * Defines the interface's virtual destructor, so deleting through a base pointer works.
 */
#include "dsp/AbstractInterpolator.h"

Utils::AbstractInterpolator::~AbstractInterpolator() = default;
