#pragma once
// Random pool for salts: 260 bytes stirred with the SHA-1 compression function
// and refreshed from an entropy source whenever its output is used up.

#include <cstddef>
#include <cstdint>

constexpr int kPrngPoolSize = 260; // thirteen 20-byte blocks

// Writes between 1 and maxLen bytes of fresh entropy and returns the count.
using TEntropyFunc = int (*)(uint8_t* buf, unsigned maxLen);

struct TPrngContext {
    uint8_t rbuf[kPrngPoolSize]; // pool
    uint8_t obuf[kPrngPoolSize]; // output buffer
    uint32_t pos;                // next output byte, 0..259
    TEntropyFunc entropy;
};

// Always returns 0. A null source means CounterEntropy. A source that returns
// less than 1 counts as one byte, more than asked as all of it, so a faulty
// source can neither stall a refresh nor make it overrun the pool.
int PrngInit(TEntropyFunc entropy, TPrngContext& ctx);
void PrngRand(uint8_t* data, size_t len, TPrngContext& ctx);
// Overwrites the whole context with zeros.
void PrngEnd(TPrngContext& ctx);

// Entropy from a monotonic nanosecond clock: min(maxLen, 8) bytes of the
// 64-bit reading, little-endian.
int CounterEntropy(uint8_t* buf, unsigned maxLen);
