#pragma once

#include "dsp/AbstractInterpolator.h"

namespace Utils
{
/** An interpolator whose formula comes from a traits type: Traits::interpolate has the signature
    of AbstractInterpolator::interpolate. Points is the number of samples the formula uses,
    centred on the index, so it reads Points / 2 samples ahead. */
template <typename Traits, int Points>
class BaseInterpolator final : public AbstractInterpolator
{
public:
    static_assert (Points > 0 && Points % 2 == 1, "the nodes are centred on the index");

    float interpolate (const float* ring, int length, float fraction, int index) const override
    {
        return Traits::interpolate (ring, length, fraction, index);
    }

    float getLookAhead() const override { return static_cast<float> (Points / 2); }
};
} // namespace Utils
