#pragma once

#include <cstdint>

// Counts heap and mutex calls made by the calling thread between start() and stop().
namespace probe
{
struct Counts
{
    std::int64_t allocations = 0;
    std::int64_t frees = 0;
    std::int64_t locks = 0;
};

void start() noexcept;
Counts stop() noexcept;
} // namespace probe
