#include "crypto/CryptoTestUtil.h"
#include "crypto/Sha1.h"

#include <gtest/gtest.h>
#include <openssl/sha.h>

namespace {

std::string Sha1Hex(const Bytes& data, size_t piece) {
    TSha1Context ctx;
    Sha1Begin(ctx);
    for (size_t off = 0; off < data.size(); off += piece)
        Sha1Hash(data.data() + off, std::min(piece, data.size() - off), ctx);
    uint8_t d[20];
    Sha1End(d, ctx);
    return ToHex(d, 20);
}

} // namespace

TEST(Sha1, Fips180Examples) {
    struct Case {
        std::string msg;
        const char* digest;
    };
    const Case cases[] = {
        {"", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
        {"abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrl"
         "mnopqrsmnopqrstnopqrstu",
         "a49b2446a02c645bf419f995b67091253a04a259"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Sha1Hex(FromText(c.msg), 64), c.digest) << c.msg;
}

TEST(Sha1, OneMillionA) {
    const Bytes a(1000000, 'a');
    // Odd pieces cross every block boundary at a different offset.
    EXPECT_EQ(Sha1Hex(a, 1000000), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
    EXPECT_EQ(Sha1Hex(a, 997), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

TEST(Sha1, RandomLengthsAndPiecesMatchOpenSsl) {
    TestRandom rnd(180);
    // Every length around the padding boundaries (55/56/63/64 bytes) plus random longer ones.
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 200; ++n)
        lengths.push_back(n);
    for (int i = 0; i < 50; ++i)
        lengths.push_back(rnd.below(5000));
    for (size_t n : lengths) {
        const Bytes data = rnd.bytes(n);
        uint8_t ref[20];
        SHA1(data.data(), data.size(), ref);
        const size_t piece = 1 + rnd.below(80);
        ASSERT_EQ(Sha1Hex(data, piece), ToHex(ref, 20)) << "length " << n << " piece " << piece;
    }
}

TEST(Sha1, CompressAddsIntoChainingValue) {
    // One compression of the padded block of "abc" from the initial value is
    // the digest of "abc"; the random pool relies on this raw entry point.
    TSha1Context ctx;
    Sha1Begin(ctx);
    uint8_t* blk = Sha1BlockBytes(ctx);
    std::fill(blk, blk + 64, 0);
    blk[0] = 'a', blk[1] = 'b', blk[2] = 'c', blk[3] = 0x80, blk[63] = 24;
    Sha1Compress(ctx);
    EXPECT_EQ(ctx.hash[0], 0xa9993e36u);
    EXPECT_EQ(ctx.hash[4], 0x9cd0d89du);
}
