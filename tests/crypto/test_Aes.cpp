/*
 * Checks the AES block encryption against fixed vectors and against OpenSSL. EncryptOne expands
 * the key into a context and encrypts one block with it; OpenSslEcb does the same through OpenSSL,
 * so random keys and blocks can be compared. The remaining tests cover key lengths, rejected keys
 * and encrypting a buffer onto itself.
 */
#include "crypto/Aes.h"
#include "crypto/CryptoTestUtil.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

Bytes EncryptOne(const Bytes& key, const Bytes& block) {
    TAesContext ctx;
    EXPECT_TRUE(AesEncryptKey(key.data(), key.size(), ctx));
    Bytes out(16);
    AesEncryptBlock(block.data(), out.data(), ctx);
    return out;
}

Bytes OpenSslEcb(const Bytes& key, const Bytes& block) {
    const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                               : key.size() == 24 ? EVP_aes_192_ecb()
                                                  : EVP_aes_256_ecb();
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    // OpenSSL may write up to one block more than it was given, so 16 bytes of input get 32 bytes
    // of room.
    Bytes out(32);
    int n = 0;
    EVP_EncryptInit_ex(c, cipher, nullptr, key.data(), nullptr);
    // Without padding a full block comes out of the update call at once, and no final call is
    // needed.
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_EncryptUpdate(c, out.data(), &n, block.data(), static_cast<int>(block.size()));
    EVP_CIPHER_CTX_free(c);
    out.resize(static_cast<size_t>(n));
    return out;
}

} // namespace

TEST(Aes, Fips197AppendixC) {
    struct Case {
        const char* key;
        const char* cipher;
    };
    const Case cases[] = {
        {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        {"000102030405060708090a0b0c0d0e0f1011121314151617", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "8ea2b7ca516745bfeafc49904b496089"},
    };
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    for (const auto& c : cases)
        EXPECT_EQ(ToHex(EncryptOne(FromHex(c.key), plain)), c.cipher) << c.key;
}

TEST(Aes, KeyLengthsInBytesAndBitsAndRejects) {
    const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    // The length may be given in bits or in bytes: 128 and 16 must give the same result. The
    // rounds are 128 / 32 + 6 = 10, then 12 and 14.
    for (size_t bits : {128u, 192u, 256u}) {
        TAesContext ctx;
        ASSERT_TRUE(AesEncryptKey(key.data(), bits, ctx));
        EXPECT_EQ(ctx.rounds, bits / 32 + 6);
        Bytes out(16);
        AesEncryptBlock(plain.data(), out.data(), ctx);
        EXPECT_EQ(out, EncryptOne(Bytes(key.begin(), key.begin() + long(bits / 8)), plain));
    }
    for (size_t bad : {0u, 8u, 15u, 17u, 20u, 31u, 33u, 64u, 127u}) {
        TAesContext ctx;
        // Preset to a valid count, so the 0 expected below can only come from the rejecting call.
        ctx.rounds = 10;
        EXPECT_FALSE(AesEncryptKey(key.data(), bad, ctx)) << bad;
        EXPECT_EQ(ctx.rounds, 0u) << bad;
        // A rejected context must not leak the plaintext through.
        Bytes out(16, 0xAA);
        AesEncryptBlock(plain.data(), out.data(), ctx);
        EXPECT_NE(out, plain);
    }
}

TEST(Aes, RandomBlocksMatchOpenSsl) {
    TestRandom rnd(197);
    for (size_t keyLen : {16u, 24u, 32u}) {
        for (int i = 0; i < 300; ++i) {
            const Bytes key = rnd.bytes(keyLen);
            const Bytes block = rnd.bytes(16);
            // ASSERT ends the test at the first difference, and the message holds the key and
            // block needed to repeat it.
            ASSERT_EQ(ToHex(EncryptOne(key, block)), ToHex(OpenSslEcb(key, block)))
                << "key " << ToHex(key) << " block " << ToHex(block);
        }
    }
}

TEST(Aes, EncryptsInPlace) {
    const Bytes key = FromHex("000102030405060708090a0b0c0d0e0f");
    Bytes buf = FromHex("00112233445566778899aabbccddeeff");
    TAesContext ctx;
    ASSERT_TRUE(AesEncryptKey(key.data(), key.size(), ctx));
    // Input and output are the same buffer, so the result must not depend on input bytes already
    // overwritten.
    AesEncryptBlock(buf.data(), buf.data(), ctx);
    EXPECT_EQ(ToHex(buf), "69c4e0d86a7b0430d8cdb78070b4c55a");
}
