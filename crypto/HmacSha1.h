#pragma once
// HMAC with SHA-1 (RFC 2104). The key may arrive in several pieces before the
// first data; keys longer than one block are hashed as the RFC requires.

#include "crypto/Sha1.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t kHmacDataPhase = 0xFFFFFFFFu;

struct THmacSha1Context {
    uint8_t key[kSha1BlockSize];
    TSha1Context ctx; // inner hash; hashes an over-long key before the data phase
    uint32_t klen;    // key bytes received so far, kHmacDataPhase once data began
};

void HmacSha1Begin(THmacSha1Context& cx);
// 0 on success; -1 (and nothing changed) once the data phase has begun.
int HmacSha1Key(const uint8_t* key, size_t keyLen, THmacSha1Context& cx);
void HmacSha1Data(const uint8_t* data, size_t len, THmacSha1Context& cx);
// Writes the first macLen bytes (at most 20) of the code.
void HmacSha1End(uint8_t* mac, size_t macLen, THmacSha1Context& cx);
