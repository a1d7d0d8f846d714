#pragma once
// Password-based encryption of one data run: PBKDF2 key derivation, AES in
// counter mode with a little-endian counter, HMAC-SHA1 over the ciphertext,
// a 2-byte password verifier and a 10-byte authentication code. This is the
// encrypted-data layout of AES-protected ZIP entries.

#include "crypto/Aes.h"
#include "crypto/HmacSha1.h"

#include <cstddef>
#include <cstdint>

constexpr int kFCryptMinMode = 1; // AES-128
constexpr int kFCryptMaxMode = 3; // AES-256
constexpr int kFCryptMaxPwdLength = 128;
constexpr int kFCryptPwdVerLength = 2;
constexpr int kFCryptMacLength = 10;
constexpr int kFCryptMaxSaltLength = 16;
constexpr int kFCryptKeyingIterations = 1000;

constexpr int kFCryptOk = 0;
constexpr int kFCryptPasswordTooLong = -100;
constexpr int kFCryptBadMode = -101;

constexpr bool FCryptValidMode(int mode) {
    return mode >= kFCryptMinMode && mode <= kFCryptMaxMode;
}
// Sizes per key mode 1..3; meaningless for other modes.
constexpr int FCryptKeyLength(int mode) {
    return 8 * mode + 8;
} // 16, 24, 32
constexpr int FCryptSaltLength(int mode) {
    return 4 * mode + 4;
} // 8, 12, 16
constexpr int FCryptDerivedLength(int mode) {
    return 2 * FCryptKeyLength(mode) + kFCryptPwdVerLength;
}
// Salt plus verifier, the bytes in front of the encrypted data.
constexpr int FCryptHeaderLength(int mode) {
    return FCryptSaltLength(mode) + kFCryptPwdVerLength;
}

struct TFCryptContext {
    uint8_t nonce[kAesBlockSize];   // counter block: 64-bit little-endian counter, then zeros
    uint8_t encrBfr[kAesBlockSize]; // keystream block for the current counter
    TAesContext encrCtx;
    THmacSha1Context authCtx;
    uint32_t encrPos; // next keystream byte, 16 when the block is used up
    uint32_t pwdLen;
    uint32_t mode;
};

// Derives the keys from password and salt (FCryptSaltLength(mode) bytes) and
// writes the 2-byte verifier. 0, kFCryptPasswordTooLong (over 128 bytes) or
// kFCryptBadMode (outside 1..3); after a failure the context is zeroed, and
// FCryptEncrypt/FCryptDecrypt on it zero the data instead of passing it on.
int FCryptInit(int mode, const uint8_t* pwd, size_t pwdLen, const uint8_t* salt,
               uint8_t verifier[2], TFCryptContext& cx);
// In place; pieces of any size in data order give the same result as one call.
void FCryptEncrypt(uint8_t* data, size_t len, TFCryptContext& cx);
void FCryptDecrypt(uint8_t* data, size_t len, TFCryptContext& cx);
// Writes the 10-byte authentication code of the ciphertext and returns 10;
// a context whose set-up failed gets ten zero bytes and kFCryptBadMode.
int FCryptEnd(uint8_t mac[10], TFCryptContext& cx);
