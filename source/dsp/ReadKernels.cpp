/*
 * Reads a ring buffer at fractional positions and works out in advance where a read head will read
 * over a stretch of samples. planFours fills indices, fractions and gains for one head, and
 * lagrangeReads takes such arrays and turns them into samples, as ShifterModule::readPlainStretch
 * does with them. Both choose their path at run time: the AVX2 form runs only if the processor has
 * it and vectorAllowed is set. Otherwise lagrangeReads takes its scalar loop and planFours plans
 * nothing, which leaves the samples to its caller. The two flags are the only state kept here;
 * everything else passes through the caller's arrays.
 */
#include "dsp/ReadKernels.h"

#include "dsp/LagrangeInterpolation.h"
#include "dsp/ReadHead.h"

#include <atomic>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    // The target attribute and the __builtin_cpu functions below are GCC extensions, so other
    // compilers build only the scalar path.
    #define KORVENDEL_READ_X86 1
    #include <immintrin.h>
#endif

namespace
{
void lagrangeReadsScalar (const float* ring, const int* indices, const float* fractions, const float* gains, int count,
                          float* out)
{
    // indices[k] names node 0, so the five consecutive samples start two before it: index 10 reads
    // ring[8] to ring[12].
    for (int k = 0; k < count; ++k)
        out[k] = Utils::lagrangeSumOfConsecutive (ring + indices[k] - 2, fractions[k]);
    if (gains != nullptr)
        for (int k = 0; k < count; ++k)
            out[k] *= gains[k];
}

#if KORVENDEL_READ_X86
bool detectVectorKernels()
{
    // This runs during static initialisation, where the processor data may not be filled in yet,
    // so it is set up before the query.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2");
}

// AVX2 alone, without "fma": the compiler may then not fuse a product with the sum that follows.

/** The weight of one node at the eight fractions x: the product, from left to right, of
    (other node - x) times the divisor's inverse over the four other nodes in ascending order, as
    the scalar term functions compute it. d[n + 2] holds n - x. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 nodeWeight (const __m256* d, int o1, float v1, int o2,
                                                                           float v2, int o3, float v3, int o4, float v4)
{
    // Each v is 1 / (other node - this node). For node 0 at x = 0.5 the factors are -2.5 * -0.5,
    // -1.5 * -1, 0.5 * 1 and 1.5 * 0.5, which multiply to 0.703125.
    const __m256 f1 = _mm256_mul_ps (d[o1 + 2], _mm256_set1_ps (v1));
    const __m256 f2 = _mm256_mul_ps (d[o2 + 2], _mm256_set1_ps (v2));
    const __m256 f3 = _mm256_mul_ps (d[o3 + 2], _mm256_set1_ps (v3));
    const __m256 f4 = _mm256_mul_ps (d[o4 + 2], _mm256_set1_ps (v4));
    // The grouping ((f1 f2) f3) f4 is part of the result: another order can round differently and
    // break the bit equality with the scalar read.
    return _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (f1, f2), f3), f4);
}

/** Nodes -2 to +1 of the read at index a in the low half, of the read at b in the high half. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 nodePair (const float* ring, int a, int b)
{
    // The loads are unaligned because a read may start at any sample. The cast leaves the high
    // half undefined until the insert fills it.
    return _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm_loadu_ps (ring + a - 2)), _mm_loadu_ps (ring + b - 2), 1);
}

/** Eight reads at the ring indices idx (each read's node 0) and fractions x. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 lagrangeEight (const float* ring, __m256i idx, __m256 x)
{
    using Utils::LagrangeDetail::third;
    // The distances are shared by all five weights, each of which leaves out its own node's entry.
    const __m256 d[5] = { _mm256_sub_ps (_mm256_set1_ps (-2.0f), x), _mm256_sub_ps (_mm256_set1_ps (-1.0f), x),
                          _mm256_sub_ps (_mm256_set1_ps (0.0f), x), _mm256_sub_ps (_mm256_set1_ps (1.0f), x),
                          _mm256_sub_ps (_mm256_set1_ps (2.0f), x) };

    // Seen from node -2 the others lie 1, 2, 3 and 4 away, hence 1, 0.5, third and 0.25. Nodes
    // below the weighted one give negative inverses in the lines that follow.
    const __m256 wM2 = nodeWeight (d, -1, 1.0f, 0, 0.5f, 1, third, 2, 0.25f);
    const __m256 wM1 = nodeWeight (d, -2, -1.0f, 0, 1.0f, 1, 0.5f, 2, third);
    const __m256 w0 = nodeWeight (d, -2, -0.5f, -1, -1.0f, 1, 1.0f, 2, 0.5f);
    const __m256 wP1 = nodeWeight (d, -2, -third, -1, -0.5f, 0, -1.0f, 2, 1.0f);
    const __m256 wP2 = nodeWeight (d, -2, -0.25f, -1, -third, 0, -0.5f, 1, -1.0f);

    // Nodes -2 to +1 of each read in one load, turned into one vector per node (samples 0 to 3
    // in the low half, 4 to 7 in the high half); node +2 gathered.
    alignas (32) int at[8];
    // The indices go through memory because each one is needed as an ordinary integer for its own
    // load; the aligned store relies on the alignas above.
    _mm256_store_si256 (reinterpret_cast<__m256i*> (at), idx);
    // Reads 0 and 4 share a vector, 1 and 5 the next, because the unpacks and shuffles below work
    // within each 128-bit half. Paired this way, the lanes come out in order 0 to 7 without a
    // later permute.
    const __m256 r0 = nodePair (ring, at[0], at[4]), r1 = nodePair (ring, at[1], at[5]);
    const __m256 r2 = nodePair (ring, at[2], at[6]), r3 = nodePair (ring, at[3], at[7]);
    // The low half of t0 now holds node -2 of reads 0 and 1, then node -1 of both; t1 holds nodes
    // 0 and +1 likewise.
    const __m256 t0 = _mm256_unpacklo_ps (r0, r1), t1 = _mm256_unpackhi_ps (r0, r1);
    const __m256 t2 = _mm256_unpacklo_ps (r2, r3), t3 = _mm256_unpackhi_ps (r2, r3);
    // Takes the first two entries of t0 and t2, so the low half becomes node -2 of reads 0, 1, 2
    // and 3.
    const __m256 vM2 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 vM1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const __m256 v0 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const __m256 vP1 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    // The fifth node does not fit in the four-float loads. The scale of 4 is the size of a float
    // in bytes.
    const __m256 vP2 = _mm256_i32gather_ps (ring, _mm256_add_epi32 (idx, _mm256_set1_epi32 (2)), 4);

    // The terms are added one by one from node -2 upwards; summing them in pairs would be shorter
    // to run but would round differently.
    __m256 sum = _mm256_mul_ps (vM2, wM2);
    sum = _mm256_add_ps (sum, _mm256_mul_ps (vM1, wM1));
    sum = _mm256_add_ps (sum, _mm256_mul_ps (v0, w0));
    sum = _mm256_add_ps (sum, _mm256_mul_ps (vP1, wP1));
    sum = _mm256_add_ps (sum, _mm256_mul_ps (vP2, wP2));
    return sum;
}

__attribute__ ((target ("avx2"))) void lagrangeReadsAvx2 (const float* ring, const int* indices, const float* fractions,
                                                          const float* gains, int count, float* out)
{
    int k = 0;
    // With a count of 19 this loop handles samples 0 to 15 and leaves three for the block below.
    for (; k + 8 <= count; k += 8)
    {
        __m256 y = lagrangeEight (ring, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (indices + k)),
                                  _mm256_loadu_ps (fractions + k));
        if (gains != nullptr)
            y = _mm256_mul_ps (y, _mm256_loadu_ps (gains + k));
        _mm256_storeu_ps (out + k, y);
    }
    if (k < count)
    {
        // The last few side by side too, the lanes past the end repeating the last read.
        alignas (32) int lastIndices[8];
        alignas (32) float lastFractions[8], lastGains[8], lastReads[8];
        const int left = count - k;
        for (int j = 0; j < 8; ++j)
        {
            // With 3 samples left, lanes 3 to 7 all take the third one. Repeating a real read
            // keeps every load at an index the caller vouched for, and nothing is read past the
            // end of the input arrays.
            const int from = k + (j < left ? j : left - 1);
            lastIndices[j] = indices[from];
            lastFractions[j] = fractions[from];
            // The 1.0f is only a filler: without gains the multiplication below is skipped.
            lastGains[j] = gains != nullptr ? gains[from] : 1.0f;
        }
        __m256 y = lagrangeEight (ring, _mm256_load_si256 (reinterpret_cast<const __m256i*> (lastIndices)),
                                  _mm256_load_ps (lastFractions));
        if (gains != nullptr)
            y = _mm256_mul_ps (y, _mm256_load_ps (lastGains));
        _mm256_store_ps (lastReads, y);
        // Only the real lanes are copied, so out is never written at or past count.
        for (int j = 0; j < left; ++j)
            out[k + j] = lastReads[j];
    }
}

/** planFours in one state. Each step is the head's own on four samples side by side: a compare
    of doubles is the ordered one, as C++'s < and >, false with a NaN; conversions round (to
    single precision) or truncate (to int) as the scalar casts do. */
template <int state>
__attribute__ ((target ("avx2"))) int planFoursIn (const Utils::ReadKernels::HeadSnapshot& head, int firstWriteIndex,
                                                   int firstNewestIndex, const float* steps, int count, int* indices,
                                                   float* fractions, float* gains, double* positions, bool& stopped)
{
    const double span = head.ringSpan;
    // One step in either direction is enough only while a step moves the position by less than the
    // span. In a ring of 1000, 999.5 plus 1 becomes 0.5, and exactly 1000 becomes 0.
    const auto wrap = [span] (double p) { return p < 0.0 ? p + span : (p >= span ? p - span : p); };

    const __m128i length = _mm_set1_epi32 (head.ringLength);
    // The integer compare offers only "greater than", so "at or past the length" is tested as
    // "greater than the last index".
    const __m128i lastRingIndex = _mm_set1_epi32 (head.ringLength - 1);
    const __m128i laneOffsets = _mm_setr_epi32 (0, 1, 2, 3);
    const __m128i half = _mm_set1_epi32 (head.halfRingLength);
    const __m128i minusHalf = _mm_set1_epi32 (-head.halfRingLength);
    const __m128i zero = _mm_setzero_si128();
    const __m128i reach = _mm_set1_epi32 (head.reach);
    // The highest index whose forward nodes still fit: with a reach of 2 in a ring of 1000,
    // indices 2 to 997 pass.
    const __m128i lastIndex = _mm_set1_epi32 (head.ringLength - head.reach - 1);
    const __m256d spanV = _mm256_set1_pd (span);
    const __m256d zeroV = _mm256_setzero_pd();
    const __m256d nearV = _mm256_set1_pd (head.nearFadeDistance), farV = _mm256_set1_pd (head.farFadeDistance);
    const __m256d startV = _mm256_set1_pd (head.startIndex);
    const __m256d fadeV = _mm256_set1_pd (static_cast<double> (head.fadeLength));
    const __m256d fadeStartV = _mm256_set1_pd (head.fadeStartPosition);
    const __m256d fadeEndV = _mm256_set1_pd (head.fadeStartPosition + head.fadeLength);
    const __m256d lengthV = _mm256_set1_pd (static_cast<double> (head.ringLength));
    const __m256d plainReachV = _mm256_set1_pd (head.plainReach);
    const __m256d one = _mm256_set1_pd (1.0);

    // Rounds down to a multiple of four, so 10 gives 8. Below four the loops do not run and the
    // result is 0 with stopped false.
    const int fours = count & ~3;
    // One entry more than the samples planned is needed, since positions[k + 1] is where the head
    // stands after sample k.
    positions[0] = head.position;
    // Positions are worked out at most 16 ahead, which limits the work lost when a sample ends the
    // stretch early. Entries past the returned count may therefore have been written and mean
    // nothing.
    constexpr int chunk = 16;

    for (int first = 0; first < fours; first += chunk)
    {
        // The positions, one after the other: each the last one plus the step, wrapped once.
        const int end = first + chunk < fours ? first + chunk : fours;
        double position = positions[first];
        for (int k = first; k < end; ++k)
        {
            // This part stays serial because each position depends on the rounded and wrapped one
            // before it.
            position = wrap (position + static_cast<double> (steps[k]));
            positions[k + 1] = position;
        }

        for (int k = first; k < end; k += 4)
        {
            const __m256d p = _mm256_loadu_pd (positions + k);
            const __m256d step = _mm256_cvtps_pd (_mm_loadu_ps (steps + k));
            // Left unwrapped on purpose: the playing test below measures it against w, which is
            // unwrapped too.
            const __m256d next = _mm256_add_pd (p, step);

            // The write and newest indices of the four samples, round the ring.
            __m128i write = _mm_add_epi32 (_mm_set1_epi32 (firstWriteIndex + k), laneOffsets);
            // A single subtraction suffices while the first index plus the offset stays below
            // twice the ring length. Ring 1000, first index 998: the lanes become 998, 999, 0 and
            // 1.
            write = _mm_sub_epi32 (write, _mm_and_si128 (_mm_cmpgt_epi32 (write, lastRingIndex), length));
            __m128i newest = _mm_add_epi32 (_mm_set1_epi32 (firstNewestIndex + k), laneOffsets);
            newest = _mm_sub_epi32 (newest, _mm_and_si128 (_mm_cmpgt_epi32 (newest, lastRingIndex), length));
            const __m256d writeD = _mm256_cvtepi32_pd (write);
            // Lifts the write index by one span where the position is numerically past it, so that
            // w - p is the distance the head lies behind. Ring 1000, position 990.5, write index
            // 5: w is 1005 and the distance 14.5.
            const __m256d w = _mm256_blendv_pd (writeD, _mm256_add_pd (writeD, spanV), _mm256_cmp_pd (p, writeD, _CMP_GT_OQ));
            const __m128i index = _mm256_cvttpd_epi32 (p);

            // The nodes between the ring's ends.
            __m128i failing = _mm_or_si128 (_mm_cmpgt_epi32 (reach, index), _mm_cmpgt_epi32 (index, lastIndex));

            // Past the newest sample: the head's test, the short way round the ring.
            __m128i ahead = _mm_sub_epi32 (_mm_add_epi32 (index, reach), write);
            // Marks the lanes whose farthest node lies from half a ring behind the write index up
            // to the index itself. It has to be taken from the raw difference, before the next
            // statement folds it.
            const __m128i usual = _mm_andnot_si128 (_mm_cmpgt_epi32 (ahead, zero), _mm_xor_si128 (_mm_cmplt_epi32 (ahead, minusHalf),
                                                                                                 _mm_set1_epi32 (-1)));
            // Folds the difference to the short way round. Ring 1000, index 3, reach 2, write
            // index 995: 5 - 995 = -990 becomes 10 ahead. Both corrections test the unfolded
            // value, so at most one applies.
            ahead = _mm_add_epi32 (_mm_sub_epi32 (ahead, _mm_and_si128 (_mm_cmpgt_epi32 (ahead, half), length)),
                                   _mm_and_si128 (_mm_cmplt_epi32 (ahead, minusHalf), length));
            // How far the newest sample lies ahead of the write index, never the short way round,
            // because the delay may exceed half the ring.
            __m128i delay = _mm_sub_epi32 (newest, write);
            delay = _mm_add_epi32 (delay, _mm_and_si128 (_mm_cmplt_epi32 (delay, zero), length));
            // A lane fails when its farthest node would lie beyond the newest sample, 10 ahead
            // with a delay of 8 for example.
            failing = _mm_or_si128 (failing, _mm_andnot_si128 (usual, _mm_cmpgt_epi32 (ahead, delay)));

            __m256d failingD = zeroV;
            // A playing head keeps this gain of 1; readPlainStretch passes no gains for that
            // state.
            __m256d gain = one;
            if constexpr (state == ReadHead::Playing)
            {
                const __m256d distance = _mm256_sub_pd (w, next);
                // Both limits are exclusive, and a NaN distance fails both compares, so after the
                // inversion below it ends the stretch.
                const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (distance, nearV, _CMP_GT_OQ),
                                                      _mm256_cmp_pd (distance, farV, _CMP_LT_OQ));
                failingD = _mm256_xor_pd (inside, _mm256_castsi256_pd (_mm256_set1_epi32 (-1)));
            }
            else if constexpr (state == ReadHead::FadingIn)
            {
                // Distance travelled since the fade began, brought back into the ring. Ring 1000,
                // start 990, position 2: -988 becomes 12, and a fade of 48 samples gives a gain of
                // 0.25.
                const __m256d x = _mm256_sub_pd (p, startV);
                __m256d d = _mm256_blendv_pd (x, _mm256_sub_pd (x, spanV), _mm256_cmp_pd (x, spanV, _CMP_GE_OQ));
                d = _mm256_blendv_pd (d, _mm256_add_pd (x, spanV), _mm256_cmp_pd (x, zeroV, _CMP_LT_OQ));
                // "Not less than", true for a NaN as well, so the stretch ends at the first sample
                // at which the fade is complete.
                failingD = _mm256_cmp_pd (d, fadeV, _CMP_NLT_UQ);
                gain = _mm256_div_pd (d, fadeV);
            }
            else
            {
                // Ends the stretch once the interpolator's look-ahead would touch the write index.
                failingD = _mm256_cmp_pd (plainReachV, _mm256_sub_pd (w, p), _CMP_GE_OQ);
                // Lifts a position that has wrapped since the fade began, to keep it comparable
                // with the unwrapped fade end. Ring 1000, fade start 990, length 48, position 14:
                // q is 1014 and the gain 1 - 24 / 48 = 0.5.
                const __m256d q = _mm256_blendv_pd (p, _mm256_add_pd (p, lengthV), _mm256_cmp_pd (fadeStartV, p, _CMP_GT_OQ));
                // Tests the position after the step, so the sample whose step completes the fade
                // is left out of the plan.
                failingD = _mm256_or_pd (failingD, _mm256_cmp_pd (_mm256_add_pd (q, step), fadeEndV, _CMP_GE_OQ));
                gain = _mm256_sub_pd (one, _mm256_div_pd (_mm256_sub_pd (q, fadeStartV), fadeV));
            }

            // Stored before the failure test, so all four lanes are written even if one fails;
            // only entries below the returned count are valid.
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (indices + k), index);
            _mm_storeu_ps (fractions + k, _mm256_cvtpd_ps (_mm256_sub_pd (p, _mm256_cvtepi32_pd (index))));
            _mm_storeu_ps (gains + k, _mm256_cvtpd_ps (gain));

            // Both masks carry one bit per lane in the same order, so the integer and the double
            // tests can be merged.
            const int failingLanes = _mm_movemask_ps (_mm_castsi128_ps (failing)) | _mm256_movemask_pd (failingD);
            if (failingLanes != 0)
            {
                stopped = true;
                // The lowest set bit is the earliest failing sample: lanes 2 and 3 failing at k =
                // 8 give a mask of 12 and a return of 10. The count of trailing zeros is undefined
                // for 0, which the test above rules out.
                return k + __builtin_ctz (static_cast<unsigned> (failingLanes));
            }
        }
    }

    stopped = false;
    return fours;
}

// Set once during static initialisation; a call from another static initialiser that runs earlier
// sees false and takes the scalar path.
const bool vectorKernels = detectVectorKernels();
#else
const bool vectorKernels = false;
#endif

// Atomic so that one thread may switch it while another is reading.
std::atomic<bool> vectorAllowed { true };
} // namespace

void Utils::ReadKernels::lagrangeReads (const float* ring, const int* indices, const float* fractions,
                                        const float* gains, int count, float* out)
{
#if KORVENDEL_READ_X86
    // Relaxed order is enough, as the flag guards no other data.
    if (vectorKernels && vectorAllowed.load (std::memory_order_relaxed))
    {
        lagrangeReadsAvx2 (ring, indices, fractions, gains, count, out);
        return;
    }
#endif
    lagrangeReadsScalar (ring, indices, fractions, gains, count, out);
}

int Utils::ReadKernels::planFours (const HeadSnapshot& head, int firstWriteIndex, int firstNewestIndex,
                                   const float* steps, int count, int* indices, float* fractions, float* gains,
                                   double* positions, bool& stopped)
{
    // Set here for the paths that plan nothing: 0 with stopped false tells the caller to go on by
    // itself, not that the first sample ends the stretch.
    stopped = false;
#if KORVENDEL_READ_X86
    if (vectorKernels && vectorAllowed.load (std::memory_order_relaxed))
    {
        // The state is tested once per call and becomes a template argument, which keeps the
        // choice out of the loop over the samples.
        switch (head.state)
        {
            case ReadHead::FadingIn:
                return planFoursIn<ReadHead::FadingIn> (head, firstWriteIndex, firstNewestIndex, steps, count, indices,
                                                        fractions, gains, positions, stopped);
            case ReadHead::Playing:
                return planFoursIn<ReadHead::Playing> (head, firstWriteIndex, firstNewestIndex, steps, count, indices,
                                                       fractions, gains, positions, stopped);
            case ReadHead::FadingOut:
                return planFoursIn<ReadHead::FadingOut> (head, firstWriteIndex, firstNewestIndex, steps, count, indices,
                                                         fractions, gains, positions, stopped);
            default:
                // Any other state has no plan here; positions is not even given its first entry.
                break;
        }
    }
#else
    static_cast<void> (head);
    static_cast<void> (firstWriteIndex);
    static_cast<void> (firstNewestIndex);
    static_cast<void> (steps);
    static_cast<void> (count);
    static_cast<void> (indices);
    static_cast<void> (fractions);
    static_cast<void> (gains);
    static_cast<void> (positions);
#endif
    return 0;
}

bool Utils::ReadKernels::usesVectorKernels()
{
    // The same condition also decides whether planFours plans anything.
    return vectorKernels && vectorAllowed.load();
}

void Utils::ReadKernels::allowVectorKernels (bool allowed)
{
    // Passing true cannot force AVX2 on a processor without it, because vectorKernels is still
    // checked alongside.
    vectorAllowed.store (allowed);
}
