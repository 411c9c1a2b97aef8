// Packed bit arrays. Bits past the size in the last word are always kept 0, so counting and
// comparing can work on whole words.
#include "host/hostmath.h"

#include <bit>

void BitArray::SetSize(int n, int save) {
    if (n < 0) n = 0;
    size_t words = (size_t(n) + 31) / 32;
    if (!save)
        bits.assign(words, 0u);
    else
        bits.resize(words, 0u);
    size = n;
    if (save && (n & 31)) bits.back() &= (1u << (n & 31)) - 1u; // drop bits past a smaller size
}

void BitArray::SetAll() {
    for (uint32_t& w : bits) w = 0xFFFFFFFFu;
    if (size & 31) bits.back() = (1u << (size & 31)) - 1u;
}

void BitArray::ClearAll() {
    for (uint32_t& w : bits) w = 0u;
}

int BitArray::NumberSet() const {
    int count = 0;
    for (uint32_t w : bits) count += std::popcount(w);
    return count;
}

bool BitArray::operator==(const BitArray& o) const {
    return size == o.size && bits == o.bits;
}
