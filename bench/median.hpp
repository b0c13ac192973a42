// The median of a benchmark's figures: the middle one, of an even count the
// upper of the two middle ones.
#pragma once

#include <algorithm>
#include <vector>

template <typename T> T median(std::vector<T> figures)
{
    std::ranges::sort(figures);
    return figures[figures.size() / 2];
}
