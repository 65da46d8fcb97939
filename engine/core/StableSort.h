#pragma once
// A stable sort that takes its working storage from the caller: std::stable_sort asks the heap
// for a buffer on every call, and the frame's sorts run every frame.
#include <algorithm>
#include <iterator>
#include <vector>

namespace engine {

template <class T, class Less>
void StableSort(std::vector<T>& v, std::vector<T>& scratch, Less less) {
    const size_t n = v.size();
    if (n < 2) return;
    // Short stretches by insertion, then merges of doubling width back and forth.
    constexpr size_t kShort = 16;
    for (size_t b = 0; b < n; b += kShort) {
        const size_t e = std::min(n, b + kShort);
        for (size_t i = b + 1; i < e; ++i) {
            if (!less(v[i], v[i - 1])) continue;
            T x = std::move(v[i]);
            size_t j = i;
            for (; j > b && less(x, v[j - 1]); --j) v[j] = std::move(v[j - 1]);
            v[j] = std::move(x);
        }
    }
    if (n <= kShort) return;
    scratch.resize(n);
    for (size_t w = kShort; w < n; w *= 2) {
        for (size_t b = 0; b < n; b += 2 * w) {
            const size_t m = std::min(n, b + w), e = std::min(n, b + 2 * w);
            std::merge(std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(b)),
                       std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(m)),
                       std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(m)),
                       std::make_move_iterator(v.begin() + static_cast<std::ptrdiff_t>(e)),
                       scratch.begin() + static_cast<std::ptrdiff_t>(b), less);
        }
        v.swap(scratch);
    }
}

}  // namespace engine
