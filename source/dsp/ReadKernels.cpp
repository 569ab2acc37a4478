#include "dsp/ReadKernels.h"

#include "dsp/LagrangeInterpolation.h"

#include <atomic>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define KORVENDEL_READ_X86 1
    #include <immintrin.h>
#endif

namespace
{
void lagrangeReadsScalar (const float* ring, const int* indices, const float* fractions, const float* gains, int count,
                          float* out)
{
    for (int k = 0; k < count; ++k)
        out[k] = Utils::lagrangeSumOfConsecutive (ring + indices[k] - 2, fractions[k]);
    if (gains != nullptr)
        for (int k = 0; k < count; ++k)
            out[k] *= gains[k];
}

#if KORVENDEL_READ_X86
bool detectVectorKernels()
{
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
    const __m256 f1 = _mm256_mul_ps (d[o1 + 2], _mm256_set1_ps (v1));
    const __m256 f2 = _mm256_mul_ps (d[o2 + 2], _mm256_set1_ps (v2));
    const __m256 f3 = _mm256_mul_ps (d[o3 + 2], _mm256_set1_ps (v3));
    const __m256 f4 = _mm256_mul_ps (d[o4 + 2], _mm256_set1_ps (v4));
    return _mm256_mul_ps (_mm256_mul_ps (_mm256_mul_ps (f1, f2), f3), f4);
}

/** Eight reads at the ring indices idx (each read's node 0) and fractions x. */
__attribute__ ((target ("avx2"), always_inline)) inline __m256 lagrangeEight (const float* ring, __m256i idx, __m256 x)
{
    using Utils::LagrangeDetail::third;
    const __m256 d[5] = { _mm256_sub_ps (_mm256_set1_ps (-2.0f), x), _mm256_sub_ps (_mm256_set1_ps (-1.0f), x),
                          _mm256_sub_ps (_mm256_set1_ps (0.0f), x), _mm256_sub_ps (_mm256_set1_ps (1.0f), x),
                          _mm256_sub_ps (_mm256_set1_ps (2.0f), x) };

    const __m256 wM2 = nodeWeight (d, -1, 1.0f, 0, 0.5f, 1, third, 2, 0.25f);
    const __m256 wM1 = nodeWeight (d, -2, -1.0f, 0, 1.0f, 1, 0.5f, 2, third);
    const __m256 w0 = nodeWeight (d, -2, -0.5f, -1, -1.0f, 1, 1.0f, 2, 0.5f);
    const __m256 wP1 = nodeWeight (d, -2, -third, -1, -0.5f, 0, -1.0f, 2, 1.0f);
    const __m256 wP2 = nodeWeight (d, -2, -0.25f, -1, -third, 0, -0.5f, 1, -1.0f);

    const __m256 vM2 = _mm256_i32gather_ps (ring, _mm256_sub_epi32 (idx, _mm256_set1_epi32 (2)), 4);
    const __m256 vM1 = _mm256_i32gather_ps (ring, _mm256_sub_epi32 (idx, _mm256_set1_epi32 (1)), 4);
    const __m256 v0 = _mm256_i32gather_ps (ring, idx, 4);
    const __m256 vP1 = _mm256_i32gather_ps (ring, _mm256_add_epi32 (idx, _mm256_set1_epi32 (1)), 4);
    const __m256 vP2 = _mm256_i32gather_ps (ring, _mm256_add_epi32 (idx, _mm256_set1_epi32 (2)), 4);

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
    for (; k + 8 <= count; k += 8)
    {
        __m256 y = lagrangeEight (ring, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (indices + k)),
                                  _mm256_loadu_ps (fractions + k));
        if (gains != nullptr)
            y = _mm256_mul_ps (y, _mm256_loadu_ps (gains + k));
        _mm256_storeu_ps (out + k, y);
    }
    if (k < count)
        lagrangeReadsScalar (ring, indices + k, fractions + k, gains != nullptr ? gains + k : nullptr, count - k,
                             out + k);
}

const bool vectorKernels = detectVectorKernels();
#else
const bool vectorKernels = false;
#endif

std::atomic<bool> vectorAllowed { true };
} // namespace

void Utils::ReadKernels::lagrangeReads (const float* ring, const int* indices, const float* fractions,
                                        const float* gains, int count, float* out)
{
#if KORVENDEL_READ_X86
    if (vectorKernels && vectorAllowed.load (std::memory_order_relaxed))
    {
        lagrangeReadsAvx2 (ring, indices, fractions, gains, count, out);
        return;
    }
#endif
    lagrangeReadsScalar (ring, indices, fractions, gains, count, out);
}

bool Utils::ReadKernels::usesVectorKernels()
{
    return vectorKernels && vectorAllowed.load();
}

void Utils::ReadKernels::allowVectorKernels (bool allowed)
{
    vectorAllowed.store (allowed);
}
