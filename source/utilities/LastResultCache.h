#pragma once

#include <cstdint>
#include <cstring>

namespace Utils
{
/** Remembers the result of a pure function of one float for the last argument it was asked with,
    so that a value that stays as it is from block to block costs a compare instead of the
    function. Arguments are told apart by their bits, so the result is always exactly what the
    function gives for the argument asked with (-0 and +0, or two different NaNs, are computed
    each on their own).

    The function must be pure, and always the same for one cache: the cache does not know which
    function computed what it holds. */
template <typename Result>
class LastResultCache
{
public:
    /** function (argument), computed only when the argument differs from the last one. */
    template <typename Function>
    Result get (float argument, Function&& function)
    {
        const auto bits = bitsOf (argument);
        if (! filled || bits != argumentBits)
        {
            result = function (argument);
            argumentBits = bits;
            filled = true;
        }
        return result;
    }

    /** Whether the cache holds a result for this argument. */
    bool holds (float argument) const { return filled && bitsOf (argument) == argumentBits; }

private:
    static std::uint32_t bitsOf (float v)
    {
        static_assert (sizeof (float) == sizeof (std::uint32_t));
        std::uint32_t bits;
        std::memcpy (&bits, &v, sizeof (bits));
        return bits;
    }

    Result result {};
    std::uint32_t argumentBits = 0;
    bool filled = false;
};
} // namespace Utils
