#include "dsp/LfoKernels.h"

#include <algorithm>
#include <cmath>

#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    #define KORVENDEL_LFO_X86 1
    #include <immintrin.h>
#endif

// Why a value that passes the kernels' test is the library's own.
//
// Each kernel computes a double-precision approximation A of the exact value v with a proven
// bound |A - v| <= e (below), and knows a bound d on how far the library's own double-precision
// result L lies from v before the library rounds it to single precision (or, for the sine, before
// the caller does). Then L lies in [A - e - d, A + e + d]. The kernels round A - m and A + m to
// single precision, with a margin m a little above e + d (enough to cover the rounding of A - m and
// A + m themselves); rounding is monotonic, so when both give the same float f, every value in
// between, L among them, rounds to f as well, and f is the library's result. Otherwise the lane
// calls the library. With m near 2^-47 (the sine) or 2^-33 relative (the power) the test fails for
// a small fraction of values: where a float rounding boundary lies within m of A.
//
// The sine, |x| <= 2^30. glibc documents its double sin as correct to below 1 ulp of the result;
// |sin x| <= 1, so d <= 2^-52.
// - Range reduction: k = round (x × fl (2/π)), r = (x - k P1) - k P2 with P1 = fl (π/2) and
//   P2 = fl (π/2 - P1), each step one fused multiply-add. |π/2 - P1 - P2| < 2^-108, and k < 2^30,
//   so the two roundings (each of a value below 1: at most 2^-54) and the rest of π/2 leave r
//   within 2^-53 + 2^-78 of x - k π/2. The product x × fl (2/π) is within 2^-52 |x| (2/π) < 2^-22
//   of x 2/π, so |r| <= π/4 + 2^-21 < 0.786.
// - sin r and cos r by their Taylor polynomials to r^17 and r^16: alternating series whose terms
//   fall (|r| < 1), so the rest lies below the first term left out: 0.786^19 / 19! < 2^-62 and
//   0.786^18 / 18! < 2^-58. The coefficients 1/n! are correctly rounded quotients (relative error
//   2^-53 each): together below 2^-53 (cosh 0.786 - 1) < 2^-54.
// - Horner's scheme with fused multiply-adds: every intermediate lies below 1 in magnitude, each
//   step rounds once (at most 2^-53 of its value) and scales the errors before it by |z| = r^2 <
//   0.62: below 2^-53 / (1 - 0.62) < 2.7 × 2^-53 in all; z = fl (r^2) and r z (relative errors
//   2^-53 each, on terms below 0.5) add less than 2^-53: below 2^-51 in all.
// - Quadrant: sin x is ± sin r or ± cos r by k modulo 4, exactly.
// Together e < 2^-53 + 2^-58 + 2^-54 + 2^-51 < 2^-50 (sineErrorBound is 2^-49), and e + d + the
// rounding of A ± m (2^-53) < 2^-47 = m.
//
// The power of two, |y| <= 1. std::pow (2.0f, y) is glibc's powf, which computes exp2 (y log2 x) in
// double precision and rounds that once to single precision. Its log2 of 2 is exactly 1 (the table
// entry of the interval around 1 has c = 1 and log c = 0, so the polynomial's argument is 0), so its
// exp2 gets y itself; glibc documents that exp2's relative error before the rounding as
// 1.69 × 2^-34 (the same computation as its exp2f), to which its table entry and last product add
// at most 2^-52. So d < 0.85 × 2^-33 2^y.
// - y = k + f with k = round (y) in {-1, 0, 1} and |f| <= 1/2, both exact; 2^y = 2^k e^u with
//   u = f ln 2, computed as fl (f × fl (ln 2)): within 2^-52 |u| of it, which moves e^u by less than
//   2^-53.5 relatively (|u| <= 0.347).
// - e^u by its Taylor polynomial to u^10: the rest is below 0.347^11 / 11! × e^0.347 < 2^-41.5,
//   relative to e^u >= 0.707 below 0.96 × 2^-41; the coefficients' rounding below 2^-53 (e^0.347 -
//   1 - 0.347) < 2^-56 relatively.
// - Horner with fused multiply-adds: intermediates below 1.42, each step rounds once and scales the
//   errors before it by |u| <= 0.347: below 2^-53 × 1.42 / 0.653 / 0.707 < 2^-51 relatively.
// - The scaling by 2^k is exact.
// Together e < 2^-41 2^y (powerOfTwoErrorBound is 2^-40); the margin 2^-33 A covers e + d (below
// 0.86 × 2^-33 A) and the rounding of A ± m (2^-53 A). The library's own error, not the
// polynomial's, sets the margin, so the polynomial is no longer than that margin needs. The test
// PowersOfTwo in LfoKernelsTests compares every float y in [-1, 1] with std::pow (2.0f, y) on this
// library.

namespace
{
constexpr double twoOverPi = 0x1.45f306dc9c883p-1;
constexpr double halfPiHigh = 0x1.921fb54442d18p+0;
constexpr double halfPiLow = 0x1.1a62633145c07p-54;
constexpr double ln2 = 0x1.62e42fefa39efp-1;
// Adding it to a double holding an integer below 2^51 in magnitude puts the integer, in two's
// complement, in the low bits of the sum's representation.
constexpr double integerShift = 0x1.8p52;
constexpr double sineMargin = 0x1p-47;
constexpr double powerMargin = 0x1p-33;

// 1/n!, each the correctly rounded quotient (n! is exact in double up to 18!).
constexpr double inverseFactorial (int n)
{
    double f = 1.0;
    for (int k = 2; k <= n; ++k)
        f *= k;
    return 1.0 / f;
}

int sinesByLibrary (const double* x, float* out, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = static_cast<float> (std::sin (x[k]));
    return count;
}

int powersByLibrary (const float* y, float* out, int count)
{
    for (int k = 0; k < count; ++k)
        out[k] = std::pow (2.0f, y[k]);
    return count;
}

#if KORVENDEL_LFO_X86
bool detectVectorKernels()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
}

/** Four sines; inRange is set in the lanes whose |x| <= sineArgumentLimit. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256d sineAvx2 (__m256d x, __m256d& inRange)
{
    const __m256d magnitude = _mm256_and_pd (x, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL)));
    inRange = _mm256_cmp_pd (magnitude, _mm256_set1_pd (Utils::LfoKernels::sineArgumentLimit), _CMP_LE_OQ);

    const __m256d k = _mm256_round_pd (_mm256_mul_pd (x, _mm256_set1_pd (twoOverPi)),
                                       _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    __m256d r = _mm256_fnmadd_pd (k, _mm256_set1_pd (halfPiHigh), x);
    r = _mm256_fnmadd_pd (k, _mm256_set1_pd (halfPiLow), r);
    const __m256i quadrant = _mm256_castpd_si256 (_mm256_add_pd (k, _mm256_set1_pd (integerShift)));
    const __m256d z = _mm256_mul_pd (r, r);

    // sin r = r + r z (-1/3! + z (1/5! - z (1/7! - ...))), to r^17.
    __m256d s = _mm256_set1_pd (inverseFactorial (17));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (-inverseFactorial (15)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (inverseFactorial (13)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (-inverseFactorial (11)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (inverseFactorial (9)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (-inverseFactorial (7)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (inverseFactorial (5)));
    s = _mm256_fmadd_pd (s, z, _mm256_set1_pd (-inverseFactorial (3)));
    s = _mm256_fmadd_pd (_mm256_mul_pd (r, z), s, r);

    // cos r = 1 + z (-1/2 + z (1/4! - z (1/6! - ...))), to r^16.
    __m256d c = _mm256_set1_pd (inverseFactorial (16));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (-inverseFactorial (14)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (inverseFactorial (12)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (-inverseFactorial (10)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (inverseFactorial (8)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (-inverseFactorial (6)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (inverseFactorial (4)));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (-0.5));
    c = _mm256_fmadd_pd (c, z, _mm256_set1_pd (1.0));

    // x = k π/2 + r: sin x is sin r, cos r, -sin r, -cos r for k = 0, 1, 2, 3 modulo 4.
    const __m256i one = _mm256_set1_epi64x (1);
    const __m256d odd = _mm256_castsi256_pd (_mm256_cmpeq_epi64 (_mm256_and_si256 (quadrant, one), one));
    const __m256d value = _mm256_blendv_pd (s, c, odd);
    const __m256i sign = _mm256_slli_epi64 (_mm256_and_si256 (quadrant, _mm256_set1_epi64x (2)), 62);
    return _mm256_xor_pd (value, _mm256_castsi256_pd (sign));
}

/** Four powers of two of floats; inRange is set in the lanes whose |y| <= 1. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline __m256d powerOfTwoAvx2 (__m128 exponents, __m256d& inRange)
{
    const __m256d y = _mm256_cvtps_pd (exponents);
    const __m256d magnitude = _mm256_and_pd (y, _mm256_castsi256_pd (_mm256_set1_epi64x (0x7fffffffffffffffLL)));
    inRange = _mm256_cmp_pd (magnitude, _mm256_set1_pd (1.0), _CMP_LE_OQ);

    const __m256d k = _mm256_round_pd (y, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d u = _mm256_mul_pd (_mm256_sub_pd (y, k), _mm256_set1_pd (ln2));

    // e^u = 1 + u (1 + u (1/2! + u (1/3! + ...))), to u^10.
    __m256d p = _mm256_set1_pd (inverseFactorial (10));
    for (int n = 9; n >= 2; --n)
        p = _mm256_fmadd_pd (p, u, _mm256_set1_pd (inverseFactorial (n)));
    p = _mm256_fmadd_pd (p, u, _mm256_set1_pd (1.0));
    p = _mm256_fmadd_pd (p, u, _mm256_set1_pd (1.0));

    // 2^k from its exponent bits (k is -1, 0 or 1 in range; the lanes out of range are not used).
    const __m256i integer = _mm256_castpd_si256 (_mm256_add_pd (k, _mm256_set1_pd (integerShift)));
    const __m256i biased = _mm256_and_si256 (_mm256_add_epi64 (integer, _mm256_set1_epi64x (1023)),
                                             _mm256_set1_epi64x (0x7ff));
    return _mm256_mul_pd (p, _mm256_castsi256_pd (_mm256_slli_epi64 (biased, 52)));
}

/** The float that every value within margin of the four approximations rounds to, and in which
    lanes (bits 0 to 3) both ends agree. */
__attribute__ ((target ("avx2,fma"), always_inline)) inline int roundIfDecided (__m256d approximation, __m256d margin,
                                                                              __m256d inRange, __m128& rounded)
{
    const __m128 low = _mm256_cvtpd_ps (_mm256_sub_pd (approximation, margin));
    const __m128 high = _mm256_cvtpd_ps (_mm256_add_pd (approximation, margin));
    rounded = low;
    return _mm_movemask_ps (_mm_cmpeq_ps (low, high)) & _mm256_movemask_pd (inRange);
}

__attribute__ ((target ("avx2,fma"))) int sinesAvx2 (const double* x, float* out, int count)
{
    int libraryCalls = 0;
    for (int k = 0; k < count; k += 4)
    {
        const int lanes = std::min (4, count - k);
        double in[4] = { 1.0, 1.0, 1.0, 1.0 };
        std::copy (x + k, x + k + lanes, in);

        __m256d inRange;
        const __m256d value = sineAvx2 (_mm256_loadu_pd (in), inRange);
        __m128 rounded;
        const int decided = roundIfDecided (value, _mm256_set1_pd (sineMargin), inRange, rounded);

        // Nearly always all four lanes are decided.
        if (lanes == 4 && decided == 0xf)
        {
            _mm_storeu_ps (out + k, rounded);
            continue;
        }

        float result[4];
        _mm_storeu_ps (result, rounded);
        for (int lane = 0; lane < lanes; ++lane)
        {
            if ((decided & (1 << lane)) == 0)
            {
                result[lane] = static_cast<float> (std::sin (in[lane]));
                ++libraryCalls;
            }
            out[k + lane] = result[lane];
        }
    }
    return libraryCalls;
}

__attribute__ ((target ("avx2,fma"))) int powersAvx2 (const float* y, float* out, int count)
{
    int libraryCalls = 0;
    for (int k = 0; k < count; k += 4)
    {
        const int lanes = std::min (4, count - k);
        float in[4] = { 1.0f, 1.0f, 1.0f, 1.0f };
        std::copy (y + k, y + k + lanes, in);

        __m256d inRange;
        const __m256d value = powerOfTwoAvx2 (_mm_loadu_ps (in), inRange);
        __m128 rounded;
        const int decided = roundIfDecided (value, _mm256_mul_pd (value, _mm256_set1_pd (powerMargin)), inRange, rounded);

        if (lanes == 4 && decided == 0xf)
        {
            _mm_storeu_ps (out + k, rounded);
            continue;
        }

        float result[4];
        _mm_storeu_ps (result, rounded);
        for (int lane = 0; lane < lanes; ++lane)
        {
            if ((decided & (1 << lane)) == 0)
            {
                result[lane] = std::pow (2.0f, in[lane]);
                ++libraryCalls;
            }
            out[k + lane] = result[lane];
        }
    }
    return libraryCalls;
}

__attribute__ ((target ("avx2,fma"))) void sineApproximationsAvx2 (const double* x, double* out, int count)
{
    for (int k = 0; k < count; ++k)
    {
        __m256d inRange;
        const __m256d value = sineAvx2 (_mm256_set1_pd (x[k]), inRange);
        out[k] = _mm256_movemask_pd (inRange) != 0 ? _mm256_cvtsd_f64 (value) : 0.0;
    }
}

__attribute__ ((target ("avx2,fma"))) void powerOfTwoApproximationsAvx2 (const float* y, double* out, int count)
{
    for (int k = 0; k < count; ++k)
    {
        __m256d inRange;
        const __m256d value = powerOfTwoAvx2 (_mm_set1_ps (y[k]), inRange);
        out[k] = _mm256_movemask_pd (inRange) != 0 ? _mm256_cvtsd_f64 (value) : 0.0;
    }
}
#else
bool detectVectorKernels()
{
    return false;
}
#endif

const bool vectorKernels = detectVectorKernels();
} // namespace

bool Utils::LfoKernels::usesVectorKernels()
{
    return vectorKernels;
}

int Utils::LfoKernels::sinesAsFloats (const double* arguments, float* sines, int count)
{
#if KORVENDEL_LFO_X86
    if (vectorKernels)
        return sinesAvx2 (arguments, sines, count);
#endif
    return sinesByLibrary (arguments, sines, count);
}

int Utils::LfoKernels::powersOfTwo (const float* exponents, float* powers, int count)
{
#if KORVENDEL_LFO_X86
    if (vectorKernels)
        return powersAvx2 (exponents, powers, count);
#endif
    return powersByLibrary (exponents, powers, count);
}

void Utils::LfoKernels::sineApproximations (const double* arguments, double* sines, int count)
{
#if KORVENDEL_LFO_X86
    if (vectorKernels)
    {
        sineApproximationsAvx2 (arguments, sines, count);
        return;
    }
#endif
    std::fill (sines, sines + count, 0.0);
}

void Utils::LfoKernels::powerOfTwoApproximations (const float* exponents, double* powers, int count)
{
#if KORVENDEL_LFO_X86
    if (vectorKernels)
    {
        powerOfTwoApproximationsAvx2 (exponents, powers, count);
        return;
    }
#endif
    std::fill (powers, powers + count, 0.0);
}
