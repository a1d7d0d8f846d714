/*
 * Checks the HMAC-SHA1 context functions against fixed vectors and against OpenSSL, with key and
 * message fed whole or in pieces. Mac runs the order the interface needs, which is begin, key
 * pieces, data pieces, end, and returns the tag as hex so that a mismatch prints readably. The
 * last two tests drive the context themselves, because they look at the change from key to data
 * and at the output length.
 */
#include "crypto/CryptoTestUtil.h"
#include "crypto/HmacSha1.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// Feeds key and data in the given piece sizes (0: in one call).
std::string Mac(const Bytes& key, const Bytes& data, size_t keyPiece, size_t dataPiece,
                size_t macLen = 20) {
    THmacSha1Context cx;
    HmacSha1Begin(cx);
    // Piece size 0 becomes the full length, or 1 for empty input, so the loop step is never zero.
    // An empty key or message runs its loop zero times, and the context then gets no call for it
    // at all.
    keyPiece = keyPiece ? keyPiece : std::max<size_t>(key.size(), 1);
    dataPiece = dataPiece ? dataPiece : std::max<size_t>(data.size(), 1);
    for (size_t off = 0; off < key.size(); off += keyPiece)
        EXPECT_EQ(HmacSha1Key(key.data() + off, std::min(keyPiece, key.size() - off), cx), 0);
    for (size_t off = 0; off < data.size(); off += dataPiece)
        HmacSha1Data(data.data() + off, std::min(dataPiece, data.size() - off), cx);
    Bytes mac(macLen);
    HmacSha1End(mac.data(), macLen, cx);
    return ToHex(mac);
}

} // namespace

TEST(HmacSha1, Rfc2202) {
    struct Case {
        Bytes key;
        Bytes data;
        const char* mac;
    };
    Bytes key4;
    for (uint8_t i = 1; i <= 25; ++i)
        key4.push_back(i);
    // The 80-byte keys are longer than the 64-byte block and so take the path that hashes the key
    // first; the shorter ones are used as they are.
    const Case cases[] = {
        {Bytes(20, 0x0b), FromText("Hi There"), "b617318655057264e28bc0b6fb378c8ef146be00"},
        {FromText("Jefe"), FromText("what do ya want for nothing?"),
         "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {key4, Bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {Bytes(20, 0x0c), FromText("Test With Truncation"),
         "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {Bytes(80, 0xaa), FromText("Test Using Larger Than Block-Size Key - Hash Key First"),
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {Bytes(80, 0xaa),
         FromText("Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data"),
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Mac(c.key, c.data, 0, 0), c.mac) << ToHex(c.key);
    // Test case 5 also publishes the 96-bit truncation.
    EXPECT_EQ(Mac(Bytes(20, 0x0c), FromText("Test With Truncation"), 0, 0, 12),
              "4c1a03424b55e07fe7f27be1");
}

TEST(HmacSha1, RandomKeysAndDataInPiecesMatchOpenSsl) {
    TestRandom rnd(2104);
    // Key lengths straddle the 64-byte block, where collecting turns into hashing.
    std::vector<size_t> keyLens = {0, 1, 20, 63, 64, 65, 100, 128, 200, 1000};
    for (int i = 0; i < 30; ++i)
        keyLens.push_back(rnd.below(300));
    for (size_t keyLen : keyLens) {
        const Bytes key = rnd.bytes(keyLen);
        const Bytes data = rnd.bytes(rnd.below(700));
        uint8_t ref[20];
        unsigned refLen = 0;
        HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), data.data(), data.size(), ref,
             &refLen);
        // Pieces of 17 and 51 bytes do not divide 64, so calls cross a block edge: the fourth
        // 17-byte piece covers bytes 51 to 67. Pieces of 64 end exactly on the edge.
        for (size_t keyPiece : {0u, 1u, 17u, 64u})
            for (size_t dataPiece : {0u, 1u, 51u})
                ASSERT_EQ(Mac(key, data, keyPiece, dataPiece), ToHex(ref, 20))
                    << "key " << keyLen << "/" << keyPiece << " data " << data.size() << "/"
                    << dataPiece;
    }
}

TEST(HmacSha1, KeyRefusedOnceDataBegan) {
    THmacSha1Context cx;
    HmacSha1Begin(cx);
    const Bytes key = FromText("Jefe");
    const Bytes data = FromText("what do ya want for nothing?");
    ASSERT_EQ(HmacSha1Key(key.data(), key.size(), cx), 0);
    HmacSha1Data(data.data(), data.size(), cx);
    // The field klen doubles as the phase marker, and the first data call switches it.
    EXPECT_EQ(cx.klen, kHmacDataPhase);
    EXPECT_EQ(HmacSha1Key(key.data(), key.size(), cx), -1);
    uint8_t mac[20];
    // The refused key must leave the running hash untouched, so the tag still equals the "Jefe"
    // vector above.
    HmacSha1End(mac, 20, cx);
    EXPECT_EQ(ToHex(mac, 20), "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
}

TEST(HmacSha1, EndWithoutDataAndLongMacRequest) {
    // No data call at all is the MAC of the empty message; a request beyond
    // 20 bytes writes 20 and leaves the rest of the buffer alone.
    const Bytes key = FromText("key");
    uint8_t ref[20];
    unsigned refLen = 0;
    HMAC(EVP_sha1(), key.data(), 3, nullptr, 0, ref, &refLen);
    THmacSha1Context cx;
    HmacSha1Begin(cx);
    HmacSha1Key(key.data(), key.size(), cx);
    // The 0xEE fill makes a write past byte 20 visible in the remaining 12 bytes.
    Bytes mac(32, 0xEE);
    HmacSha1End(mac.data(), mac.size(), cx);
    EXPECT_EQ(ToHex(mac.data(), 20), ToHex(ref, 20));
    EXPECT_EQ(Bytes(mac.begin() + 20, mac.end()), Bytes(12, 0xEE));
}
