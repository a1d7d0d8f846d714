#pragma once
// PBKDF2 (RFC 2898 section 5.2) with HMAC-SHA1 as the pseudo-random function.

#include <cstddef>
#include <cstdint>

void DeriveKey(const uint8_t* pwd, size_t pwdLen, const uint8_t* salt, size_t saltLen,
               unsigned iterations, uint8_t* out, size_t outLen);
