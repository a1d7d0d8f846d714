/*
 * Computes SHA-1 digests of data that arrives in pieces of any size. Sha1Begin sets the start
 * values, Sha1Hash collects bytes in the context's block and runs Sha1Compress whenever it fills,
 * and Sha1End pads, compresses the rest and writes the digest big-endian. The byte count is the
 * only record of how full the block is, so the three must run in that order on one context.
 * Sha1Compress also serves callers that fill block and chaining value themselves.
 */
#include "crypto/Sha1.h"

#include "crypto/ByteOrder.h"
#include "crypto/SecureWipe.h"

#include <cstring>

namespace {

using byteorder::load32be;
using byteorder::store32be;

// n must be 1 to 31, because n = 0 would shift by 32, which is undefined. The steps use 1, 5 and
// 30.
inline uint32_t rol(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

} // namespace

void Sha1Begin(TSha1Context& ctx) {
    ctx.count[0] = ctx.count[1] = 0;
    ctx.hash[0] = 0x67452301;
    ctx.hash[1] = 0xEFCDAB89;
    ctx.hash[2] = 0x98BADCFE;
    ctx.hash[3] = 0x10325476;
    ctx.hash[4] = 0xC3D2E1F0;
}

// The 80 steps are written out with the five working variables renamed from
// step to step instead of shifted, and the message schedule kept in a ring of
// sixteen words.
#define SHA1_W0(i) (w[i] = load32be(blk + 4 * (i)))
// Overwrites the oldest of the sixteen words with the new one: step 16 mixes slots 13, 8, 2 and 0
// into slot 0. Steps must therefore run in ascending order, each expanding its word exactly once.
#define SHA1_W(i)                                                                                  \
    (w[(i)&15] = rol(w[((i) + 13) & 15] ^ w[((i) + 8) & 15] ^ w[((i) + 2) & 15] ^ w[(i)&15], 1))
#define SHA1_CH(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define SHA1_PAR(b, c, d) ((b) ^ (c) ^ (d))
#define SHA1_MAJ(b, c, d) ((((b) | (c)) & (d)) | ((b) & (c)))
#define SHA1_STEP(f, k, wi, a, b, c, d, e)                                                         \
    e += f(b, c, d) + (k) + (wi) + rol(a, 5);                                                      \
    b = rol(b, 30);
#define SHA1_R0(a, b, c, d, e, i) SHA1_STEP(SHA1_CH, 0x5A827999u, SHA1_W0(i), a, b, c, d, e)
#define SHA1_R1(a, b, c, d, e, i) SHA1_STEP(SHA1_CH, 0x5A827999u, SHA1_W(i), a, b, c, d, e)
#define SHA1_R2(a, b, c, d, e, i) SHA1_STEP(SHA1_PAR, 0x6ED9EBA1u, SHA1_W(i), a, b, c, d, e)
#define SHA1_R3(a, b, c, d, e, i) SHA1_STEP(SHA1_MAJ, 0x8F1BBCDCu, SHA1_W(i), a, b, c, d, e)
#define SHA1_R4(a, b, c, d, e, i) SHA1_STEP(SHA1_PAR, 0xCA62C1D6u, SHA1_W(i), a, b, c, d, e)
// After five steps the names are back in their first places, so groups chain without moves and a
// to e match hash[0..4] after step 80.
#define SHA1_FIVE(R, i)                                                                            \
    R(a, b, c, d, e, (i))                                                                          \
    R(e, a, b, c, d, (i) + 1)                                                                      \
    R(d, e, a, b, c, (i) + 2)                                                                      \
    R(c, d, e, a, b, (i) + 3)                                                                      \
    R(b, c, d, e, a, (i) + 4)

// Leaves block and byte count untouched, since the schedule works on a copy; key derivation needs
// this to keep its padding in place between iterations.
void Sha1Compress(TSha1Context& ctx) {
    const uint8_t* blk = Sha1BlockBytes(ctx);
    uint32_t w[16];
    uint32_t a = ctx.hash[0], b = ctx.hash[1], c = ctx.hash[2], d = ctx.hash[3], e = ctx.hash[4];

    SHA1_FIVE(SHA1_R0, 0)
    SHA1_FIVE(SHA1_R0, 5)
    SHA1_FIVE(SHA1_R0, 10)
    SHA1_R0(a, b, c, d, e, 15)
    SHA1_R1(e, a, b, c, d, 16)
    SHA1_R1(d, e, a, b, c, 17)
    SHA1_R1(c, d, e, a, b, 18)
    SHA1_R1(b, c, d, e, a, 19)

    SHA1_FIVE(SHA1_R2, 20)
    SHA1_FIVE(SHA1_R2, 25)
    SHA1_FIVE(SHA1_R2, 30)
    SHA1_FIVE(SHA1_R2, 35)

    SHA1_FIVE(SHA1_R3, 40)
    SHA1_FIVE(SHA1_R3, 45)
    SHA1_FIVE(SHA1_R3, 50)
    SHA1_FIVE(SHA1_R3, 55)

    SHA1_FIVE(SHA1_R4, 60)
    SHA1_FIVE(SHA1_R4, 65)
    SHA1_FIVE(SHA1_R4, 70)
    SHA1_FIVE(SHA1_R4, 75)

    ctx.hash[0] += a;
    ctx.hash[1] += b;
    ctx.hash[2] += c;
    ctx.hash[3] += d;
    ctx.hash[4] += e;
}

#undef SHA1_W0
#undef SHA1_W
#undef SHA1_CH
#undef SHA1_PAR
#undef SHA1_MAJ
#undef SHA1_STEP
#undef SHA1_R0
#undef SHA1_R1
#undef SHA1_R2
#undef SHA1_R3
#undef SHA1_R4
#undef SHA1_FIVE

void Sha1Hash(const uint8_t* data, size_t len, TSha1Context& ctx) {
    uint32_t pos = ctx.count[0] & (kSha1BlockSize - 1);
    const uint64_t total = (uint64_t(ctx.count[1]) << 32 | ctx.count[0]) + len;
    ctx.count[0] = static_cast<uint32_t>(total);
    ctx.count[1] = static_cast<uint32_t>(total >> 32);

    uint8_t* blk = Sha1BlockBytes(ctx);
    // A full block is compressed at once, so pos stays below 64 between calls. With 60 bytes
    // counted, 10 more fill the last 4 places, and the other 6 start the next block.
    while (len > 0) {
        const size_t take = len < kSha1BlockSize - pos ? len : kSha1BlockSize - pos;
        std::memcpy(blk + pos, data, take);
        data += take;
        len -= take;
        pos += static_cast<uint32_t>(take);
        if (pos == kSha1BlockSize) {
            Sha1Compress(ctx);
            pos = 0;
        }
    }
}

void Sha1End(uint8_t digest[20], TSha1Context& ctx) {
    uint32_t pos = ctx.count[0] & (kSha1BlockSize - 1);
    uint8_t* blk = Sha1BlockBytes(ctx);
    blk[pos++] = 0x80;
    // The length needs the last 8 bytes. After 55 message bytes the marker still leaves room for
    // it; after 56 an extra block is needed.
    if (pos > kSha1BlockSize - 8) {
        std::memset(blk + pos, 0, kSha1BlockSize - pos);
        Sha1Compress(ctx);
        pos = 0;
    }
    std::memset(blk + pos, 0, kSha1BlockSize - 8 - pos);
    // Bytes times 8 as a 64-bit value: the top three bits of the low word move into the high one.
    const uint32_t bitsHi = ctx.count[1] << 3 | ctx.count[0] >> 29;
    const uint32_t bitsLo = ctx.count[0] << 3;
    store32be(blk + 56, bitsHi);
    store32be(blk + 60, bitsLo);
    Sha1Compress(ctx);
    for (int i = 0; i < 5; ++i)
        store32be(digest + 4 * i, ctx.hash[i]);
}
