#include "crypto/Aes.h"
#include "crypto/ByteOrder.h"

#include <array>
#include <cstring>

// State and round keys are held as little-endian column words: byte 0 of a
// word is row 0 of that column. Each round looks up one table per row that
// combines the S-box with that row's MixColumns coefficients; the tables are
// computed by the compiler from the field arithmetic, so no constant table
// has to be typed in and checked by eye.

namespace {

using byteorder::load32le;
using byteorder::store32le;

constexpr uint8_t xtime(uint8_t x) {
    return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr uint8_t rotl8(uint8_t x, int n) {
    return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

constexpr uint8_t gmul(uint8_t a, uint8_t b) {
    uint8_t r = 0;
    while (b) {
        if (b & 1)
            r ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return r;
}

// Walks the field with the generator 3 (p) and its inverse 1/3 (q) in step,
// so q is always the inverse of p; the S-box entry is the affine map of q.
// This is cheap enough for every compiler's constant-evaluation budget.
constexpr std::array<uint8_t, 256> makeSbox() {
    std::array<uint8_t, 256> s{};
    uint8_t p = 1, q = 1;
    do {
        p = static_cast<uint8_t>(p ^ xtime(p));
        q = static_cast<uint8_t>(q ^ (q << 1));
        q = static_cast<uint8_t>(q ^ (q << 2));
        q = static_cast<uint8_t>(q ^ (q << 4));
        if (q & 0x80)
            q ^= 0x09;
        s[p] =
            static_cast<uint8_t>(q ^ rotl8(q, 1) ^ rotl8(q, 2) ^ rotl8(q, 3) ^ rotl8(q, 4) ^ 0x63);
    } while (p != 1);
    s[0] = 0x63; // 0 has no inverse and maps to the affine constant
    return s;
}

constexpr std::array<uint8_t, 256> kSbox = makeSbox();
// Spot checks from the published table (FIPS-197 figure 7).
static_assert(kSbox[0x00] == 0x63 && kSbox[0x01] == 0x7C && kSbox[0x53] == 0xED &&
              kSbox[0xFF] == 0x16);

constexpr uint32_t rotl(uint32_t v, int n) {
    return (v << n) | (v >> (32 - n));
}

constexpr std::array<std::array<uint32_t, 256>, 4> makeTables() {
    std::array<std::array<uint32_t, 256>, 4> t{};
    for (size_t x = 0; x < 256; ++x) {
        const uint8_t s = kSbox[x];
        // Row-0 byte s feeds (2s, s, s, 3s) into the four rows of its column.
        const uint32_t w = uint32_t(gmul(s, 2)) | uint32_t(s) << 8 | uint32_t(s) << 16 |
                           uint32_t(gmul(s, 3)) << 24;
        t[0][x] = w;
        t[1][x] = rotl(w, 8);
        t[2][x] = rotl(w, 16);
        t[3][x] = rotl(w, 24);
    }
    return t;
}

constexpr auto kTe = makeTables();

inline uint32_t subWord(uint32_t w) {
    return uint32_t(kSbox[w & 0xFF]) | uint32_t(kSbox[(w >> 8) & 0xFF]) << 8 |
           uint32_t(kSbox[(w >> 16) & 0xFF]) << 16 | uint32_t(kSbox[w >> 24]) << 24;
}

#define AES_ROUND(t, s, k)                                                                         \
    t##0 = kTe[0][s##0 & 0xFF] ^ kTe[1][(s##1 >> 8) & 0xFF] ^ kTe[2][(s##2 >> 16) & 0xFF] ^        \
           kTe[3][s##3 >> 24] ^ (k)[0];                                                            \
    t##1 = kTe[0][s##1 & 0xFF] ^ kTe[1][(s##2 >> 8) & 0xFF] ^ kTe[2][(s##3 >> 16) & 0xFF] ^        \
           kTe[3][s##0 >> 24] ^ (k)[1];                                                            \
    t##2 = kTe[0][s##2 & 0xFF] ^ kTe[1][(s##3 >> 8) & 0xFF] ^ kTe[2][(s##0 >> 16) & 0xFF] ^        \
           kTe[3][s##1 >> 24] ^ (k)[2];                                                            \
    t##3 = kTe[0][s##3 & 0xFF] ^ kTe[1][(s##0 >> 8) & 0xFF] ^ kTe[2][(s##1 >> 16) & 0xFF] ^        \
           kTe[3][s##2 >> 24] ^ (k)[3];

inline uint32_t lastRoundWord(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t k) {
    return (uint32_t(kSbox[a & 0xFF]) | uint32_t(kSbox[(b >> 8) & 0xFF]) << 8 |
            uint32_t(kSbox[(c >> 16) & 0xFF]) << 16 | uint32_t(kSbox[d >> 24]) << 24) ^
           k;
}

// The round count is a template parameter so that each key size gets its own
// fully unrolled loop.
template <int Rounds>
inline void encryptRounds(const uint8_t in[16], uint8_t out[16], const uint32_t* rk) {
    uint32_t s0 = load32le(in) ^ rk[0];
    uint32_t s1 = load32le(in + 4) ^ rk[1];
    uint32_t s2 = load32le(in + 8) ^ rk[2];
    uint32_t s3 = load32le(in + 12) ^ rk[3];
    uint32_t t0, t1, t2, t3;
#pragma GCC unroll 8
    for (int r = 1; r < Rounds - 1; r += 2) {
        AES_ROUND(t, s, rk + 4 * r)
        AES_ROUND(s, t, rk + 4 * (r + 1))
    }
    AES_ROUND(t, s, rk + 4 * (Rounds - 1))
    const uint32_t* k = rk + 4 * Rounds;
    store32le(out, lastRoundWord(t0, t1, t2, t3, k[0]));
    store32le(out + 4, lastRoundWord(t1, t2, t3, t0, k[1]));
    store32le(out + 8, lastRoundWord(t2, t3, t0, t1, k[2]));
    store32le(out + 12, lastRoundWord(t3, t0, t1, t2, k[3]));
}

#undef AES_ROUND

} // namespace

bool AesEncryptKey(const uint8_t* key, size_t keyLen, TAesContext& ctx) {
    switch (keyLen) {
    case 128:
        keyLen = 16;
        break;
    case 192:
        keyLen = 24;
        break;
    case 256:
        keyLen = 32;
        break;
    default:
        break;
    }
    if ((keyLen != 16 && keyLen != 24 && keyLen != 32) || key == nullptr) {
        ctx.rounds = 0;
        return false;
    }
    const size_t nk = keyLen / 4;
    const uint32_t rounds = static_cast<uint32_t>(nk + 6);
    const size_t total = 4 * (rounds + 1);
    uint32_t* w = ctx.roundKeys;
    for (size_t i = 0; i < nk; ++i)
        w[i] = load32le(key + 4 * i);
    uint8_t rcon = 1;
    for (size_t i = nk; i < total; ++i) {
        uint32_t temp = w[i - 1];
        if (i % nk == 0) {
            // RotWord moves byte 1 to byte 0: a right rotation of a little-endian word.
            temp = subWord((temp >> 8) | (temp << 24)) ^ rcon;
            rcon = xtime(rcon);
        } else if (nk == 8 && i % nk == 4) {
            temp = subWord(temp);
        }
        w[i] = w[i - nk] ^ temp;
    }
    for (size_t i = total; i < 60; ++i)
        w[i] = 0;
    ctx.rounds = rounds;
    return true;
}

void AesEncryptBlock(const uint8_t in[16], uint8_t out[16], const TAesContext& ctx) {
    switch (ctx.rounds) {
    case 10:
        encryptRounds<10>(in, out, ctx.roundKeys);
        break;
    case 12:
        encryptRounds<12>(in, out, ctx.roundKeys);
        break;
    case 14:
        encryptRounds<14>(in, out, ctx.roundKeys);
        break;
    default:
        // A rejected key must never pass data through unchanged.
        std::memset(out, 0, 16);
        break;
    }
}
