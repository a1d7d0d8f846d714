/*
 * Encrypts and authenticates data in place with AES in counter mode and HMAC-SHA1, both keyed from
 * one password derivation. FCryptInit must come first, then any number of FCryptEncrypt or
 * FCryptDecrypt calls, then FCryptEnd for the code. The context carries the counter, the unused
 * keystream and the running HMAC between calls, so the data may be split at any point.
 */
#include "crypto/FileCrypt.h"

#include "crypto/Pbkdf2.h"
#include "crypto/SecureWipe.h"

#include <cstring>

namespace {

// The counter is bytes 0..7 of the block as a little-endian number; bytes
// 8..15 stay zero.
inline void incrementCounter(uint8_t nonce[16]) {
    // A byte that wraps from 255 to 0 carries into the next one; any other result ends the loop.
    for (int i = 0; i < 8; ++i)
        if (++nonce[i] != 0)
            break;
}

inline void nextKeystreamBlock(TFCryptContext& cx) {
    incrementCounter(cx.nonce);
    AesEncryptBlock(cx.nonce, cx.encrBfr, cx.encrCtx);
    cx.encrPos = 0;
}

// encrPos is the next unused byte of encrBfr, and 16 means none is left. After a call with 20
// bytes it is 4, so a following call with 12 bytes uses up that block without a new one.
void applyKeystream(uint8_t* data, size_t len, TFCryptContext& cx) {
    // Finish a keystream block left over from the previous call.
    while (len > 0 && cx.encrPos < kAesBlockSize) {
        *data++ ^= cx.encrBfr[cx.encrPos++];
        --len;
    }
    // Whole blocks: a fresh keystream block per 16 bytes.
    while (len >= kAesBlockSize) {
        nextKeystreamBlock(cx);
        for (int i = 0; i < kAesBlockSize; ++i)
            data[i] ^= cx.encrBfr[i];
        // Marks the block as spent; left at 0, the next call would use the same keystream again.
        cx.encrPos = kAesBlockSize;
        data += kAesBlockSize;
        len -= kAesBlockSize;
    }
    if (len > 0) {
        nextKeystreamBlock(cx);
        while (len > 0) {
            *data++ ^= cx.encrBfr[cx.encrPos++];
            --len;
        }
    }
}

} // namespace

int FCryptInit(int mode, const uint8_t* pwd, size_t pwdLen, const uint8_t* salt,
               uint8_t verifier[2], TFCryptContext& cx) {
    if (pwdLen > kFCryptMaxPwdLength) {
        SecureWipeObject(cx);
        return kFCryptPasswordTooLong;
    }
    if (!FCryptValidMode(mode)) {
        SecureWipeObject(cx);
        return kFCryptBadMode;
    }
    cx.mode = static_cast<uint32_t>(mode);
    cx.pwdLen = static_cast<uint32_t>(pwdLen);

    const int keyLen = FCryptKeyLength(mode);
    uint8_t derived[FCryptDerivedLength(kFCryptMaxMode)];
    // The derived bytes are the cipher key, the HMAC key and the verifier in that order: for mode
    // 1 they start at 0, 16 and 32.
    DeriveKey(pwd, pwdLen, salt, static_cast<size_t>(FCryptSaltLength(mode)),
              kFCryptKeyingIterations, derived, static_cast<size_t>(FCryptDerivedLength(mode)));

    // No keystream exists yet, so the first byte forces a new block, made from counter value 1.
    cx.encrPos = kAesBlockSize;
    std::memset(cx.nonce, 0, sizeof cx.nonce);
    std::memset(cx.encrBfr, 0, sizeof cx.encrBfr);
    AesEncryptKey(derived, static_cast<size_t>(keyLen), cx.encrCtx);
    HmacSha1Begin(cx.authCtx);
    HmacSha1Key(derived + keyLen, static_cast<size_t>(keyLen), cx.authCtx);
    std::memcpy(verifier, derived + 2 * keyLen, kFCryptPwdVerLength);

    SecureWipe(derived, sizeof derived);
    return kFCryptOk;
}

namespace {

// A context whose set-up failed has no key schedule; its keystream would be
// all zeros and "encryption" would hand the plaintext out unchanged.
bool usable(const TFCryptContext& cx) {
    return FCryptValidMode(static_cast<int>(cx.mode)) && cx.encrCtx.rounds != 0;
}

// Returns true when the data was refused, after zeroing it so that no caller passes on unprocessed
// bytes.
bool refuseUnusable(uint8_t* data, size_t len, const TFCryptContext& cx) {
    if (usable(cx))
        return false;
    if (len > 0)
        std::memset(data, 0, len);
    return true;
}

} // namespace

void FCryptEncrypt(uint8_t* data, size_t len, TFCryptContext& cx) {
    if (refuseUnusable(data, len, cx))
        return;
    applyKeystream(data, len, cx);
    // The HMAC covers the ciphertext, so it runs after the keystream here and before it in
    // FCryptDecrypt.
    HmacSha1Data(data, len, cx.authCtx);
}

void FCryptDecrypt(uint8_t* data, size_t len, TFCryptContext& cx) {
    if (refuseUnusable(data, len, cx))
        return;
    HmacSha1Data(data, len, cx.authCtx);
    applyKeystream(data, len, cx);
}

// Success returns the code's length, not kFCryptOk.
int FCryptEnd(uint8_t mac[10], TFCryptContext& cx) {
    if (!usable(cx)) {
        std::memset(mac, 0, kFCryptMacLength);
        return kFCryptBadMode;
    }
    HmacSha1End(mac, kFCryptMacLength, cx.authCtx);
    return kFCryptMacLength;
}
