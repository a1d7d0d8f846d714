#pragma once
// SHA-1 (FIPS 180-4) with direct access to the compression function, which the
// random pool uses on its own chaining values and message blocks.

#include <cstddef>
#include <cstdint>

constexpr int kSha1DigestSize = 20;
constexpr int kSha1BlockSize = 64;

struct TSha1Context {
    uint32_t count[2]; // bytes hashed so far, low word first
    uint32_t hash[5];  // chaining value
    uint32_t wbuf[16]; // message block, filled byte by byte in memory order
};

// The message block seen as the 64 bytes it is filled with.
inline uint8_t* Sha1BlockBytes(TSha1Context& ctx) {
    return reinterpret_cast<uint8_t*>(ctx.wbuf);
}

void Sha1Begin(TSha1Context& ctx);
void Sha1Hash(const uint8_t* data, size_t len, TSha1Context& ctx);
void Sha1End(uint8_t digest[20], TSha1Context& ctx);

// One application of the compression function: reads the message block as
// big-endian words and adds the result into the chaining value.
void Sha1Compress(TSha1Context& ctx);
