#include "parameters/ParameterChangeFlags.h"

bool ParameterChangeFlags::Link::attach (ParameterChangeFlags& flags, int index)
{
    jassert (index >= 0 && index < maximumFlags);
    if (target.load() != nullptr || index < 0 || index >= maximumFlags)
        return false;

    // The mask first: a raise that sees the target sees its mask.
    mask = std::uint32_t { 1 } << index;
    target.store (&flags, std::memory_order_release);
    return true;
}

void ParameterChangeFlags::Link::detach()
{
    target.store (nullptr);
}
