/*
 * Turns hex text and plain text into bytes and back, and produces random bytes from a fixed seed.
 * Expected values can so be written as readable strings, and the same seed repeats the same
 * sequence of cases.
 */
#pragma once
// Small helpers shared by the crypto tests: hex conversion and reproducible
// random data, so that a failing differential case can be replayed.

#include <cstdint>
#include <random>
#include <string>
#include <vector>

using Bytes = std::vector<uint8_t>;

inline Bytes FromHex(const std::string& hex) {
    Bytes out;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    // Holds the first digit of a pair, or -1 between pairs: "4a" stores 4 and then pushes 4 << 4 |
    // 10 = 74. A single digit at the end is dropped.
    int hi = -1;
    for (char c : hex) {
        const int v = nibble(c);
        if (v < 0)
            continue; // spaces group the published vectors
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::string ToHex(const uint8_t* p, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

inline std::string ToHex(const Bytes& b) {
    return ToHex(b.data(), b.size());
}

inline Bytes FromText(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

class TestRandom {
public:
    explicit TestRandom(uint32_t seed) : m_gen(seed) {}
    Bytes bytes(size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<uint8_t>(m_gen());
        return b;
    }
    // n must be at least 1, since both bounds are inclusive and n - 1 would wrap around for 0.
    size_t below(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(m_gen); }

private:
    std::mt19937 m_gen;
};
