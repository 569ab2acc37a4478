#pragma once

#include <cstddef>
#include <random>
#include <vector>

/** n samples of noise uniform in [-1, 1], the same for the same seed. */
inline std::vector<float> uniformNoise (size_t n, unsigned seed)
{
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> distribution (-1.0f, 1.0f);
    std::vector<float> x (n);
    for (auto& v : x)
        v = distribution (generator);
    return x;
}
