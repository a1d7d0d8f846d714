/*
 * Checks password-based file encryption against results computed separately with OpenSSL, then its
 * behaviour at the edges. The helper Crypt drives one context through the required order:
 * FCryptInit derives the keys and writes the verifier, the data calls advance keystream and MAC
 * together, and FCryptEnd delivers the 10-byte MAC. OpenSslReference computes the same three
 * results in one go from the same password, salt and plaintext. Other tests call the context
 * directly to look at empty runs, rejected arguments and reuse.
 */
#include "crypto/Aes.h"
#include "crypto/CryptoTestUtil.h"
#include "crypto/FileCrypt.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace {

// What the container must hold, computed from OpenSSL alone: PBKDF2 output
// split into AES key, HMAC key and verifier; the data XORed with AES of the
// little-endian counter blocks 1, 2, ...; the first 10 bytes of HMAC-SHA1 of
// the ciphertext.
struct Reference {
    Bytes cipher;
    Bytes verifier;
    Bytes mac;
};

// The derived bytes are laid out as AES key, HMAC key and two verifier bytes, which for mode 1
// means 16 + 16 + 2 = 34. The mode must be 1 to 3, as any other value would fall through to
// AES-256.
Reference OpenSslReference(int mode, const Bytes& pwd, const Bytes& salt, const Bytes& plain) {
    const size_t keyLen = size_t(FCryptKeyLength(mode));
    Bytes dk(size_t(FCryptDerivedLength(mode)));
    PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(pwd.data()), int(pwd.size()), salt.data(),
                           int(salt.size()), 1000, int(dk.size()), dk.data());
    // ECB encrypts each counter block independently, so running it over the prepared counters
    // yields the raw keystream.
    const EVP_CIPHER* ecb = mode == 1   ? EVP_aes_128_ecb()
                            : mode == 2 ? EVP_aes_192_ecb()
                                        : EVP_aes_256_ecb();
    const size_t blocks = (plain.size() + 15) / 16;
    // Bytes 8 to 15 of each block stay zero, because the counter fills just the first eight.
    Bytes counters(blocks * 16, 0);
    for (size_t b = 0; b < blocks; ++b) {
        const uint64_t n = b + 1;
        for (int i = 0; i < 8; ++i)
            counters[b * 16 + size_t(i)] = uint8_t(n >> (8 * i));
    }
    // The 16 spare bytes keep the buffer non-empty even when the plaintext is empty.
    Bytes stream(counters.size() + 16);
    int outLen = 0;
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, ecb, nullptr, dk.data(), nullptr);
    // The input is whole blocks, so with padding off the single update call gives the full
    // keystream and no final call is needed.
    EVP_CIPHER_CTX_set_padding(c, 0);
    EVP_EncryptUpdate(c, stream.data(), &outLen, counters.data(), int(counters.size()));
    EVP_CIPHER_CTX_free(c);

    Reference r;
    r.cipher = plain;
    for (size_t i = 0; i < plain.size(); ++i)
        r.cipher[i] ^= stream[i];
    r.verifier.assign(dk.begin() + long(2 * keyLen), dk.end());
    uint8_t mac[20];
    unsigned macLen = 0;
    // The MAC is keyed with the second part of the derived bytes and covers the ciphertext, so it
    // must come after the XOR above.
    HMAC(EVP_sha1(), dk.data() + keyLen, int(keyLen), r.cipher.data(), r.cipher.size(), mac,
         &macLen);
    r.mac.assign(mac, mac + 10);
    return r;
}

struct CryptRun {
    Bytes data;
    Bytes verifier;
    Bytes mac;
};

// One run over data cut into the given pieces, repeated cyclically.
CryptRun Crypt(bool encrypt, int mode, const Bytes& pwd, const Bytes& salt, Bytes data,
               const std::vector<size_t>& pieces = {}) {
    TFCryptContext cx;
    CryptRun r;
    r.verifier.resize(2);
    EXPECT_EQ(FCryptInit(mode, pwd.data(), pwd.size(), salt.data(), r.verifier.data(), cx), 0);
    size_t off = 0;
    for (size_t k = 0; off < data.size(); ++k) {
        // Without pieces the whole data goes through in one call. Piece sizes must not all be
        // zero, or the offset would never advance. Empty data skips the loop, and the MAC is then
        // that of an empty message.
        const size_t want = pieces.empty() ? data.size() : pieces[k % pieces.size()];
        const size_t n = std::min(want, data.size() - off);
        (encrypt ? FCryptEncrypt : FCryptDecrypt)(data.data() + off, n, cx);
        off += n;
    }
    r.mac.resize(10);
    EXPECT_EQ(FCryptEnd(r.mac.data(), cx), 10);
    r.data = std::move(data);
    return r;
}

} // namespace

TEST(FileCrypt, SizesPerMode) {
    EXPECT_EQ(FCryptKeyLength(1), 16);
    EXPECT_EQ(FCryptKeyLength(3), 32);
    EXPECT_EQ(FCryptSaltLength(1), 8);
    EXPECT_EQ(FCryptSaltLength(2), 12);
    EXPECT_EQ(FCryptSaltLength(3), 16);
    // Two keys of the mode's length plus two verifier bytes: 2 * 16 + 2 = 34, 2 * 24 + 2 = 50 and
    // 2 * 32 + 2 = 66.
    EXPECT_EQ(FCryptDerivedLength(1), 34);
    EXPECT_EQ(FCryptDerivedLength(2), 50);
    EXPECT_EQ(FCryptDerivedLength(3), 66);
    // The header is the 16-byte salt and the 2-byte verifier.
    EXPECT_EQ(FCryptHeaderLength(3), 18);
}

TEST(FileCrypt, MatchesOpenSslForEveryMode) {
    // 4200 bytes reach the 263rd keystream block, past the carry into
    // counter byte 1 at block 257.
    TestRandom rnd(4711);
    for (int mode = 1; mode <= 3; ++mode) {
        for (size_t len : {0u, 1u, 16u, 100u, 4200u}) {
            const Bytes pwd = rnd.bytes(1 + rnd.below(128));
            const Bytes salt = rnd.bytes(size_t(FCryptSaltLength(mode)));
            const Bytes plain = rnd.bytes(len);
            const Reference ref = OpenSslReference(mode, pwd, salt, plain);
            const CryptRun enc = Crypt(true, mode, pwd, salt, plain);
            ASSERT_EQ(ToHex(enc.data), ToHex(ref.cipher)) << "mode " << mode << " len " << len;
            EXPECT_EQ(ToHex(enc.verifier), ToHex(ref.verifier)) << "mode " << mode;
            EXPECT_EQ(ToHex(enc.mac), ToHex(ref.mac)) << "mode " << mode << " len " << len;

            const CryptRun dec = Crypt(false, mode, pwd, salt, enc.data);
            EXPECT_EQ(dec.data, plain);
            // Equal MACs in both directions show that decryption feeds the MAC with the
            // ciphertext, before it is turned into plaintext.
            EXPECT_EQ(dec.mac, enc.mac);
            EXPECT_EQ(dec.verifier, enc.verifier);
        }
    }
}

TEST(FileCrypt, KeystreamBlocks1And257) {
    // Zero plaintext exposes the keystream itself.
    const Bytes pwd = FromText("secret"), salt = FromText("12345678");
    Bytes dk(34);
    PKCS5_PBKDF2_HMAC_SHA1("secret", 6, salt.data(), 8, 1000, 34, dk.data());
    TAesContext aes;
    ASSERT_TRUE(AesEncryptKey(dk.data(), 16, aes));
    // 257 blocks are the fewest that reach a counter with a carry into its second byte.
    const CryptRun run = Crypt(true, 1, pwd, salt, Bytes(257 * 16, 0));
    Bytes block(16, 0), expect(16);
    block[0] = 1;
    AesEncryptBlock(block.data(), expect.data(), aes);
    EXPECT_EQ(Bytes(run.data.begin(), run.data.begin() + 16), expect);
    block[1] = 1; // counter 257 = 01 01 00 ... 00
    AesEncryptBlock(block.data(), expect.data(), aes);
    EXPECT_EQ(Bytes(run.data.end() - 16, run.data.end()), expect);
}

TEST(FileCrypt, PiecesGiveSameOutputAsOneCall) {
    TestRandom rnd(1516);
    const Bytes pwd = rnd.bytes(20), salt = rnd.bytes(16), plain = rnd.bytes(100);
    const CryptRun whole = Crypt(true, 3, pwd, salt, plain);
    // The sizes lie around the 16-byte block: after 15 bytes one keystream byte must be kept for
    // the next call, and 17 takes one from the following block. The mixed list adds up to exactly
    // the 100 bytes.
    const std::vector<std::vector<size_t>> cuts = {{1},  {15}, {16},
                                                   {17}, {51}, {1, 15, 16, 17, 51}};
    for (const auto& cut : cuts) {
        const CryptRun enc = Crypt(true, 3, pwd, salt, plain, cut);
        EXPECT_EQ(enc.data, whole.data) << cut[0];
        EXPECT_EQ(enc.mac, whole.mac) << cut[0];
        const CryptRun dec = Crypt(false, 3, pwd, salt, whole.data, cut);
        EXPECT_EQ(dec.data, plain) << cut[0];
        EXPECT_EQ(dec.mac, whole.mac) << cut[0];
    }
}

TEST(FileCrypt, EmptyRunConsumesNoKeystream) {
    const Bytes pwd = FromText("pw"), salt = FromText("saltsalt");
    TFCryptContext cx;
    uint8_t ver[2];
    ASSERT_EQ(FCryptInit(1, pwd.data(), pwd.size(), salt.data(), ver, cx), 0);
    FCryptEncrypt(nullptr, 0, cx);
    // Position 16 means the keystream block is used up, so the next data byte has to produce a new
    // one. The counter is still zero and becomes 1 only then; an empty call must not move either.
    EXPECT_EQ(cx.encrPos, 16u);
    EXPECT_EQ(ToHex(cx.nonce, 16), std::string(32, '0'));
    uint8_t mac[10];
    FCryptEnd(mac, cx);
    EXPECT_EQ(ToHex(mac, 10), ToHex(OpenSslReference(1, pwd, salt, {}).mac));
}

TEST(FileCrypt, RejectsLongPasswordAndBadMode) {
    const Bytes pwd(129, 'x'), salt(16, 's');
    struct Case {
        int mode;
        size_t pwdLen;
        int result;
    };
    // The second case has both arguments wrong and expects the password error, so the length is
    // checked before the mode. 128 bytes is the longest password accepted, and an empty one is
    // valid too.
    const Case cases[] = {
        {1, 129, kFCryptPasswordTooLong},
        {0, 129, kFCryptPasswordTooLong},
        {0, 10, kFCryptBadMode},
        {4, 10, kFCryptBadMode},
        {-1, 10, kFCryptBadMode},
        {3, 128, kFCryptOk},
        {1, 0, kFCryptOk},
    };
    for (const auto& c : cases) {
        TFCryptContext cx;
        // Marker values make a write to the verifier visible when initialisation fails.
        uint8_t ver[2] = {0xAB, 0xCD};
        EXPECT_EQ(FCryptInit(c.mode, pwd.data(), c.pwdLen, salt.data(), ver, cx), c.result)
            << c.mode << " " << c.pwdLen;
        if (c.result != kFCryptOk) {
            EXPECT_EQ(cx.mode, 0u); // unusable: no key schedule either
            EXPECT_EQ(cx.encrCtx.rounds, 0u);
            EXPECT_EQ(ver[0], 0xAB); // verifier output untouched
            // Data run through a failed context never comes out as plaintext.
            Bytes data(40, 'P');
            FCryptEncrypt(data.data(), data.size(), cx);
            // The buffer is overwritten with zeros, so a caller that ignores the error gets
            // neither its plaintext nor anything decryptable.
            EXPECT_EQ(data, Bytes(40, 0));
            uint8_t mac[10];
            EXPECT_EQ(FCryptEnd(mac, cx), kFCryptBadMode);
        }
    }
}

TEST(FileCrypt, ContextCanBeInitialisedAgain) {
    // A second run on the same context starts its counter and MAC afresh.
    const Bytes pwd = FromText("again"), salt = FromText("abcdefghijkl"), plain(40, 7);
    // The context lives outside the loop on purpose, so the second FCryptInit meets the state left
    // by a finished run.
    TFCryptContext cx;
    uint8_t ver[2];
    Bytes first;
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(FCryptInit(2, pwd.data(), pwd.size(), salt.data(), ver, cx), 0);
        Bytes data = plain;
        FCryptEncrypt(data.data(), data.size(), cx);
        uint8_t mac[10];
        FCryptEnd(mac, cx);
        // With the MAC appended, one comparison covers both ciphertext and MAC.
        data.insert(data.end(), mac, mac + 10);
        if (run == 0)
            first = data;
        else
            EXPECT_EQ(data, first);
    }
}
