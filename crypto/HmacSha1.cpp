#include "crypto/HmacSha1.h"

#include "crypto/SecureWipe.h"

#include <cstring>

void HmacSha1Begin(THmacSha1Context& cx) {
    std::memset(&cx, 0, sizeof cx);
}

int HmacSha1Key(const uint8_t* key, size_t keyLen, THmacSha1Context& cx) {
    if (cx.klen == kHmacDataPhase)
        return -1;
    if (keyLen == 0)
        return 0;
    if (cx.klen + keyLen > kSha1BlockSize) {
        // Too long for one block: from now on the key is its hash. The bytes
        // collected so far go into the hash first, then this piece and later ones.
        if (cx.klen <= kSha1BlockSize) {
            Sha1Begin(cx.ctx);
            Sha1Hash(cx.key, cx.klen, cx.ctx);
        }
        Sha1Hash(key, keyLen, cx.ctx);
    } else {
        std::memcpy(cx.key + cx.klen, key, keyLen);
    }
    // Saturate below the marker so that a gigantic key cannot be mistaken for it.
    const uint64_t total = uint64_t(cx.klen) + keyLen;
    cx.klen = total >= kHmacDataPhase ? kHmacDataPhase - 1 : static_cast<uint32_t>(total);
    return 0;
}

namespace {

void enterDataPhase(THmacSha1Context& cx) {
    if (cx.klen == kHmacDataPhase)
        return;
    if (cx.klen > kSha1BlockSize) {
        Sha1End(cx.key, cx.ctx);
        cx.klen = kSha1DigestSize;
    }
    std::memset(cx.key + cx.klen, 0, kSha1BlockSize - cx.klen);
    for (auto& b : cx.key)
        b ^= 0x36;
    Sha1Begin(cx.ctx);
    Sha1Hash(cx.key, kSha1BlockSize, cx.ctx);
    cx.klen = kHmacDataPhase;
}

} // namespace

void HmacSha1Data(const uint8_t* data, size_t len, THmacSha1Context& cx) {
    enterDataPhase(cx);
    if (len > 0)
        Sha1Hash(data, len, cx.ctx);
}

void HmacSha1End(uint8_t* mac, size_t macLen, THmacSha1Context& cx) {
    enterDataPhase(cx);
    uint8_t digest[kSha1DigestSize];
    Sha1End(digest, cx.ctx);

    // The key block still holds key ^ 0x36; turn it into key ^ 0x5C.
    for (auto& b : cx.key)
        b ^= 0x36 ^ 0x5C;
    Sha1Begin(cx.ctx);
    Sha1Hash(cx.key, kSha1BlockSize, cx.ctx);
    Sha1Hash(digest, kSha1DigestSize, cx.ctx);
    Sha1End(digest, cx.ctx);

    std::memcpy(mac, digest, macLen < kSha1DigestSize ? macLen : size_t(kSha1DigestSize));
    SecureWipe(digest, sizeof digest);
}
