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
    std::int64_t peakBytes = 0; // the most heap the thread held at once beyond what it held at start()
};

void start() noexcept;
Counts stop() noexcept;
} // namespace probe
