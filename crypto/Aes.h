#pragma once
// AES block cipher (FIPS-197), encryption direction only. Counter mode, the
// only mode this program uses, decrypts by encrypting again, so no inverse
// cipher is needed.

#include <cstddef>
#include <cstdint>

constexpr int kAesBlockSize = 16;

struct TAesContext {
    uint32_t roundKeys[60]; // 15 round keys of four words at most (AES-256)
    uint32_t rounds;        // 10, 12 or 14; 0 marks a rejected key
};

// Accepts 16, 24 or 32 key bytes; 128, 192 and 256 are taken as bit counts of
// the same keys. Any other length fails and leaves rounds at 0.
bool AesEncryptKey(const uint8_t* key, size_t keyLen, TAesContext& ctx);

// Encrypts one block; in and out may be the same buffer.
void AesEncryptBlock(const uint8_t in[16], uint8_t out[16], const TAesContext& ctx);
