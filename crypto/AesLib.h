#pragma once
// Password-based, authenticated container over a byte stream.
//
// Layout (no magic, version or length field):
//   salt (8, 12 or 16 bytes for key mode 1, 2, 3) | password verifier (2 bytes) |
//   encrypted data (as long as the plaintext) | authentication code (10 bytes)
// This is the encrypted data of the AES method for ZIP entries on its own: PBKDF2-HMAC-SHA1
// with 1000 iterations, AES-128/192/256 in little-endian counter mode, HMAC-SHA1 over the
// ciphertext cut to 10 bytes. A reader must know the key mode (or derive it from the password
// in the same way as the writer) and the container's total length.
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "crypto/CBFunctions.h"
#include "crypto/FileCrypt.h"
#include "crypto/Prng.h"

// Key mode, password copy, work buffer and cipher context shared by the stream classes.
class TCrypt {
public:
    // Keeps the first 128 bytes of Password, allocates a zeroed work buffer of ABufSize bytes
    // (at least 1) and applies SetKeyMode(AMode).
    TCrypt(const std::string& Password, int AMode, int ABufSize);
    virtual ~TCrypt();

    TCrypt(const TCrypt&) = delete;
    TCrypt& operator=(const TCrypt&) = delete;

    static constexpr size_t MaxPasswordLength = 128;
    static constexpr int TrailerSize = 10;

    int KeyMode() const { return FMode; }
    // 1, 2 or 3 select AES-128/192/256; any other value chooses from the password length:
    // below 32 bytes mode 1, 32 to 47 bytes mode 2, from 48 bytes mode 3. Takes effect at
    // the next header written or read.
    void SetKeyMode(int Value);

    int GetHeaderSize() const { return SaltLength() + 2; }
    int GetTrailerSize() const { return TrailerSize; }

protected:
    int SaltLength() const { return 4 * FMode + 4; }

    int FMode = 1;
    TFCryptContext FCryptCtx{};
    std::vector<uint8_t> FPwd; // exactly the caller's bytes, at most 128
    size_t CBufSize = 1;
    std::vector<uint8_t> CBuffer;
};

// Whole-stream encryption and decryption with fresh random salts and progress reports.
// Streams are used at their current positions and never sought. Failures (stream errors,
// exceptions from streams or from OnProgress) come back as false; nothing is thrown.
class TEncryption : public TCrypt {
public:
    TEncryption(const std::string& Password, int AMode, int ABufSize);
    ~TEncryption() override;

    // Draws a salt, initialises the cipher and writes salt and verifier.
    bool WriteHeader(std::ostream& sDest);
    void EncryptBlock(uint8_t* Buffer, size_t BLen);
    // Writes the 10-byte authentication code of the data encrypted since WriteHeader.
    bool WriteTrailer(std::ostream& sDest);

    // Reads the salt, initialises the cipher and checks the verifier (false: wrong password
    // or damaged header).
    bool ReadHeader(std::istream& sSource);
    void DecryptBlock(uint8_t* Buffer, size_t BLen);
    // Reads the 10-byte code and compares it with the one computed over the data decrypted
    // since ReadHeader.
    bool ReadTrailer(std::istream& sSource);

    // Encrypts everything sSource still holds into a complete container on sDest.
    bool EncryptStream(std::istream& sSource, std::ostream& sDest, bool SpeedLimit);
    // Decrypts a container of SLength bytes (counted from the current position). With a null
    // sDest only the password and the code are checked. On false the caller must discard
    // what was written: decrypted bytes are written before the code can be checked. A source
    // that ends before SLength bytes gives false.
    bool DecryptStream(std::istream& sSource, std::ostream* sDest, int64_t SLength,
                       bool SpeedLimit);

    TFileProgressEvent OnProgress;

private:
    void DoProgress(TFileAction AAction, int64_t ACount, bool ASpeedLimit);
    bool DecryptData(std::istream& sSource, std::ostream* sDest, int64_t Remaining,
                     bool SpeedLimit);

    TPrngContext FPrngCtx{};
};
