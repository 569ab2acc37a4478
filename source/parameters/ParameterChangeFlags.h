#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/** One bit per parameter of a reader table, raised by the parameter whenever its value is set,
    on whatever thread sets it. The audio thread takes the bits once per block and polls only the
    readers whose parameters were set: the poll of parameters that stand still then reads one word
    instead of one cache line per parameter. */
class ParameterChangeFlags
{
public:
    /** The most bits (parameters) one set holds. */
    static constexpr int maximumFlags = 32;

    ParameterChangeFlags() = default;

    /** Raises the bits of the mask. Any thread; never blocks. */
    void raise (std::uint32_t mask) { bits.fetch_or (mask, std::memory_order_release); }

    /** The bits raised since the last take, which are cleared. On the audio thread. A plain load
        first, so that a block in which nothing was set skips the read-modify-write; a value set
        before the bit was raised is seen by whoever takes the bit. */
    std::uint32_t take()
    {
        if (bits.load (std::memory_order_relaxed) == 0)
            return 0;
        return bits.exchange (0, std::memory_order_acquire);
    }

    /** What a parameter keeps of the flags it raises: which set, and its bit there. */
    class Link
    {
    public:
        Link() = default;

        /** Points the link at bit `index` of the flags (on the message thread, before the audio
            thread runs). A link already attached stays as it is and gives false: a parameter
            raises one bit. */
        bool attach (ParameterChangeFlags& flags, int index);

        /** Raises nothing from now on. The flags' owner calls it before the flags go away. */
        void detach();

        /** Raises the bit, if attached. Any thread, right after the value is stored. */
        void raise() const
        {
            if (auto* flags = target.load (std::memory_order_acquire))
                flags->raise (mask);
        }

    private:
        std::atomic<ParameterChangeFlags*> target { nullptr };
        std::uint32_t mask = 0;

        JUCE_DECLARE_NON_COPYABLE (Link)
    };

private:
    std::atomic<std::uint32_t> bits { 0 };

    JUCE_DECLARE_NON_COPYABLE (ParameterChangeFlags)
};
