/*
 * Exercises the random pool: how often it asks its entropy source, whether output depends on
 * request sizes, what is left after the end call, and how the counter source behaves. The stub
 * sources share one call counter and one byte counter, so a test using them resets both before
 * initialising a pool, and finishes drawing from that pool before the next reset.
 */
#include "crypto/CryptoTestUtil.h"
#include "crypto/Prng.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Entropy sources with a call counter. The function-pointer interface leaves
// no room for a closure, hence the file-level state.
unsigned g_calls = 0;
uint8_t g_next = 0;

int OneByteSource(uint8_t* buf, unsigned) {
    ++g_calls;
    buf[0] = g_next++;
    return 1;
}

int EightByteSource(uint8_t* buf, unsigned maxLen) {
    ++g_calls;
    const unsigned n = std::min(maxLen, 8u);
    for (unsigned i = 0; i < n; ++i)
        buf[i] = g_next++;
    return int(n);
}

// Delivers nothing, yet 260 calls per refresh are expected, as with one byte per call: the pool
// has to move on instead of waiting for data.
int ZeroSource(uint8_t*, unsigned) {
    ++g_calls;
    return 0;
}

// Fills only maxLen bytes but claims 1000 more, so the pool must cap the returned count.
int BoastingSource(uint8_t* buf, unsigned maxLen) {
    ++g_calls;
    std::memset(buf, 0x5A, maxLen);
    return int(maxLen) + 1000;
}

void Reset() {
    g_calls = 0;
    g_next = 0;
}

} // namespace

TEST(Prng, EntropyCallsPerRefresh) {
    // Start-up refreshes twice; after that one refresh per 260 bytes handed out.
    struct Case {
        TEntropyFunc source;
        unsigned perRefresh;
    };
    // Eight bytes per call need 33 calls for 260 bytes: 32 give 256 and one more covers the last
    // 4.
    const Case cases[] = {
        {OneByteSource, 260}, {EightByteSource, 33}, {ZeroSource, 260}, {BoastingSource, 1}};
    for (const auto& c : cases) {
        Reset();
        TPrngContext ctx;
        PrngInit(c.source, ctx);
        EXPECT_EQ(g_calls, 2 * c.perRefresh);
        Bytes out(300);
        PrngRand(out.data(), 259, ctx);
        EXPECT_EQ(g_calls, 2 * c.perRefresh);
        // One byte uses up the load (259 + 1 = 260), a refresh follows, and the other 40 bytes
        // leave pos at 40.
        PrngRand(out.data() + 259, 41, ctx);
        EXPECT_EQ(g_calls, 3 * c.perRefresh) << "300 bytes from a fresh pool: one refresh";
        EXPECT_EQ(ctx.pos, 40u);
        PrngEnd(ctx);
    }
}

TEST(Prng, DeterministicForSameEntropyAndPiecesAgree) {
    Reset();
    TPrngContext a;
    PrngInit(EightByteSource, a);
    Bytes whole(1000);
    PrngRand(whole.data(), whole.size(), a);

    Reset();
    TPrngContext b;
    PrngInit(EightByteSource, b);
    Bytes pieces(1000);
    size_t off = 0;
    // The sizes add up to 1000. The 260-byte request starts at offset 100 and so crosses a
    // refresh, and the last two each exceed a whole load.
    for (size_t n : {1u, 15u, 16u, 17u, 51u, 260u, 300u, 340u}) {
        PrngRand(pieces.data() + off, n, b);
        off += n;
    }
    ASSERT_EQ(off, 1000u);
    EXPECT_EQ(pieces, whole);

    // Successive pool loads differ, and a different entropy stream gives different output.
    EXPECT_NE(Bytes(whole.begin(), whole.begin() + 260),
              Bytes(whole.begin() + 260, whole.begin() + 520));
    Reset();
    g_next = 1;
    TPrngContext c;
    PrngInit(EightByteSource, c);
    Bytes other(260);
    PrngRand(other.data(), other.size(), c);
    EXPECT_NE(other, Bytes(whole.begin(), whole.begin() + 260));
    PrngEnd(a);
    PrngEnd(b);
    PrngEnd(c);
}

TEST(Prng, EndWipesEverything) {
    TPrngContext ctx;
    PrngInit(CounterEntropy, ctx);
    uint8_t salt[16];
    PrngRand(salt, sizeof salt, ctx);
    PrngEnd(ctx);
    // Looks at the raw object, so a field added to the context must be wiped too.
    const auto* p = reinterpret_cast<const uint8_t*>(&ctx);
    EXPECT_TRUE(std::all_of(p, p + sizeof ctx, [](uint8_t x) { return x == 0; }));
}

TEST(Prng, CounterEntropyIsMonotonicLittleEndian) {
    auto read = [] {
        uint8_t b[8];
        EXPECT_EQ(CounterEntropy(b, 8), 8);
        uint64_t v = 0;
        // Starts at the highest byte, which leaves b[0] as the lowest one.
        for (int i = 7; i >= 0; --i)
            v = v << 8 | b[i];
        return v;
    };
    uint64_t prev = read();
    // The rise must be strict, so even reads in quick succession may not return equal values.
    for (int i = 0; i < 1000; ++i) {
        const uint64_t now = read();
        ASSERT_GT(now, prev);
        prev = now;
    }
    uint8_t buf[8] = {0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(CounterEntropy(buf, 4), 4);
    EXPECT_EQ(buf[4], 0xEE);
    EXPECT_EQ(CounterEntropy(buf, 100), 8);
}

TEST(Prng, SaltsFromTwoPoolsDiffer) {
    // Two pools seeded from the clock one after the other must not repeat salts.
    TPrngContext a, b;
    PrngInit(CounterEntropy, a);
    PrngInit(CounterEntropy, b);
    uint8_t sa[16], sb[16];
    PrngRand(sa, 16, a);
    PrngRand(sb, 16, b);
    EXPECT_NE(ToHex(sa, 16), ToHex(sb, 16));
    PrngEnd(a);
    PrngEnd(b);
}
