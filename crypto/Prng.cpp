#include "crypto/Prng.h"

#include "crypto/ByteOrder.h"
#include "crypto/SecureWipe.h"
#include "crypto/Sha1.h"

#include <chrono>
#include <cstring>

namespace {

using byteorder::load32le;
using byteorder::store32le;

constexpr int kBlock = kSha1DigestSize; // the pool is stirred in 20-byte blocks

// Each 20-byte block becomes the compression of the 64 bytes from it onward
// (wrapping round the end), chained from the block before it, so every block
// depends on the whole pool after one pass.
void prngMix(uint8_t buf[kPrngPoolSize]) {
    TSha1Context h;
    uint8_t* blk = Sha1BlockBytes(h);
    for (int i = 0; i < kPrngPoolSize; i += kBlock) {
        const int prev = (i + kPrngPoolSize - kBlock) % kPrngPoolSize;
        for (int j = 0; j < 5; ++j)
            h.hash[j] = load32le(buf + prev + 4 * j);
        for (int j = 0; j < kSha1BlockSize; ++j)
            blk[j] = buf[(i + j) % kPrngPoolSize];
        Sha1Compress(h);
        for (int j = 0; j < 5; ++j)
            store32le(buf + i + 4 * j, h.hash[j]);
    }
    SecureWipeObject(h);
}

void prngRefresh(TPrngContext& ctx) {
    std::memcpy(ctx.obuf, ctx.rbuf, kPrngPoolSize);
    unsigned n = 0;
    while (n < kPrngPoolSize) {
        const int got = ctx.entropy(ctx.rbuf + n, kPrngPoolSize - n);
        // A source that reports nothing (or too much) must not stall or
        // overrun the loop; such a byte simply keeps its previous value.
        if (got < 1)
            n += 1;
        else
            n += static_cast<unsigned>(got) < kPrngPoolSize - n ? static_cast<unsigned>(got)
                                                                : kPrngPoolSize - n;
    }
    for (int i = 0; i < kPrngPoolSize; ++i)
        ctx.rbuf[i] ^= static_cast<uint8_t>(~ctx.obuf[i]);
    prngMix(ctx.rbuf);
    prngMix(ctx.obuf);
}

} // namespace

int PrngInit(TEntropyFunc entropy, TPrngContext& ctx) {
    SecureWipeObject(ctx);
    ctx.entropy = entropy != nullptr ? entropy : CounterEntropy;
    prngRefresh(ctx);
    for (int i = 0; i < 20; ++i)
        prngMix(ctx.rbuf);
    prngRefresh(ctx);
    ctx.pos = 0;
    return 0;
}

void PrngRand(uint8_t* data, size_t len, TPrngContext& ctx) {
    while (len > 0) {
        const size_t avail = kPrngPoolSize - ctx.pos;
        const size_t take = len < avail ? len : avail;
        std::memcpy(data, ctx.obuf + ctx.pos, take);
        data += take;
        len -= take;
        ctx.pos += static_cast<uint32_t>(take);
        if (ctx.pos == kPrngPoolSize) {
            prngRefresh(ctx);
            ctx.pos = 0;
        }
    }
}

void PrngEnd(TPrngContext& ctx) {
    SecureWipeObject(ctx);
}

int CounterEntropy(uint8_t* buf, unsigned maxLen) {
    // steady_clock is CLOCK_MONOTONIC in nanoseconds on Linux. Two readings in
    // quick succession may still coincide on a coarse clock, so each thread
    // keeps its last value and never hands out the same one twice.
    thread_local uint64_t last = 0;
    uint64_t now =
        static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    if (now <= last)
        now = last + 1;
    last = now;

    const unsigned n = maxLen < 8 ? maxLen : 8;
    for (unsigned i = 0; i < n; ++i)
        buf[i] = static_cast<uint8_t>(now >> (8 * i));
    return static_cast<int>(n);
}
