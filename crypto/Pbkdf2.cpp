#include "crypto/Pbkdf2.h"

#include "crypto/ByteOrder.h"
#include "crypto/HmacSha1.h"
#include "crypto/SecureWipe.h"

#include <cstring>

namespace {

using byteorder::store32be;

// The password-keyed HMAC reduced to its two chaining values after the ipad
// and opad blocks. Each iteration then costs exactly two compressions.
struct KeyedStates {
    TSha1Context inner;
    TSha1Context outer;
};

void prepareStates(const uint8_t* pwd, size_t pwdLen, KeyedStates& ks) {
    THmacSha1Context h;
    HmacSha1Begin(h);
    HmacSha1Key(pwd, pwdLen, h);
    HmacSha1Data(nullptr, 0, h); // completes the key and hashes key ^ ipad
    ks.inner = h.ctx;

    uint8_t opad[kSha1BlockSize];
    for (int i = 0; i < kSha1BlockSize; ++i)
        opad[i] = h.key[i] ^ 0x36 ^ 0x5C;
    Sha1Begin(ks.outer);
    Sha1Hash(opad, sizeof opad, ks.outer);
    SecureWipe(opad, sizeof opad);
    SecureWipeObject(h);
}

// HMAC of a 20-byte message from the prepared states: the message fits one
// block together with its padding, so both hashes are a single compression.
void hmacOf20(const KeyedStates& ks, const uint8_t in[20], uint8_t out[20], TSha1Context& work) {
    uint8_t* blk = Sha1BlockBytes(work);
    std::memcpy(work.hash, ks.inner.hash, sizeof work.hash);
    std::memcpy(blk, in, kSha1DigestSize);
    Sha1Compress(work);
    for (int i = 0; i < 5; ++i)
        store32be(blk + 4 * i, work.hash[i]);
    std::memcpy(work.hash, ks.outer.hash, sizeof work.hash);
    Sha1Compress(work);
    for (int i = 0; i < 5; ++i)
        store32be(out + 4 * i, work.hash[i]);
}

} // namespace

void DeriveKey(const uint8_t* pwd, size_t pwdLen, const uint8_t* salt, size_t saltLen,
               unsigned iterations, uint8_t* out, size_t outLen) {
    KeyedStates ks;
    prepareStates(pwd, pwdLen, ks);

    // Padding of a 20-byte message after one 64-byte key block: 0x80, zeros,
    // and the bit length (64 + 20) * 8 at the end. Only the first 20 bytes of
    // the block change between iterations.
    TSha1Context work;
    uint8_t* blk = Sha1BlockBytes(work);
    std::memset(blk, 0, kSha1BlockSize);
    blk[kSha1DigestSize] = 0x80;
    store32be(blk + 60, (kSha1BlockSize + kSha1DigestSize) * 8);

    uint8_t u[kSha1DigestSize];
    uint8_t t[kSha1DigestSize];
    for (uint32_t index = 1; outLen > 0; ++index) {
        uint8_t be[4];
        store32be(be, index);
        TSha1Context h = ks.inner;
        Sha1Hash(salt, saltLen, h);
        Sha1Hash(be, 4, h);
        Sha1End(u, h);
        h = ks.outer;
        Sha1Hash(u, kSha1DigestSize, h);
        Sha1End(u, h);
        SecureWipeObject(h);
        std::memcpy(t, u, sizeof t);

        for (unsigned i = 1; i < iterations; ++i) {
            hmacOf20(ks, u, u, work);
            for (int j = 0; j < kSha1DigestSize; ++j)
                t[j] ^= u[j];
        }

        const size_t take = outLen < sizeof t ? outLen : sizeof t;
        std::memcpy(out, t, take);
        out += take;
        outLen -= take;
    }
    SecureWipe(u, sizeof u);
    SecureWipe(t, sizeof t);
    SecureWipeObject(work);
    SecureWipeObject(ks);
}
