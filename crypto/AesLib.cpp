#include "crypto/AesLib.h"

#include <algorithm>

#include "crypto/SecureWipe.h"

namespace {

// Raised by the stream helpers below and caught at the edge of every public operation, so
// that a failing stream ends a run the same way as a stream that throws by itself.
struct TStreamFailure {};

// Reads up to Len bytes; a short count means the source ended. A stream that went bad (an
// I/O error rather than its end) is a failure.
size_t ReadBytes(std::istream& s, uint8_t* Data, size_t Len) {
    if (Len == 0)
        return 0;
    s.read(reinterpret_cast<char*>(Data), static_cast<std::streamsize>(Len));
    const auto n = static_cast<size_t>(s.gcount());
    if (s.bad())
        throw TStreamFailure{};
    return n;
}

// A destination that cannot take the bytes (full device, fixed buffer) must not let the run
// report success with part of the container missing.
void WriteBytes(std::ostream& s, const uint8_t* Data, size_t Len) {
    if (Len > 0)
        s.write(reinterpret_cast<const char*>(Data), static_cast<std::streamsize>(Len));
    if (!s)
        throw TStreamFailure{};
}

// Compares without an early exit, so the time taken does not show how many leading bytes of a
// forged code were right.
bool SameBytes(const uint8_t* a, const uint8_t* b, size_t Len) {
    uint8_t diff = 0;
    for (size_t i = 0; i < Len; ++i)
        diff |= static_cast<uint8_t>(a[i] ^ b[i]);
    return diff == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TCrypt

TCrypt::TCrypt(const std::string& Password, int AMode, int ABufSize)
    : CBufSize(ABufSize < 1 ? 1 : static_cast<size_t>(ABufSize)) {
    // Reserved up front so that the copy never moves and leaves a stray, unwiped duplicate.
    FPwd.reserve(MaxPasswordLength);
    const size_t len = std::min(Password.size(), MaxPasswordLength);
    FPwd.assign(Password.begin(), Password.begin() + static_cast<std::ptrdiff_t>(len));
    CBuffer.assign(CBufSize, 0);
    SetKeyMode(AMode);
}

TCrypt::~TCrypt() {
    SecureWipe(FPwd.data(), FPwd.size());
    SecureWipe(CBuffer.data(), CBuffer.size());
    SecureWipe(&FCryptCtx, sizeof FCryptCtx);
}

void TCrypt::SetKeyMode(int Value) {
    if (Value >= 1 && Value <= 3) {
        FMode = Value;
    } else if (FPwd.size() < 32) {
        FMode = 1;
    } else if (FPwd.size() < 48) {
        FMode = 2;
    } else {
        FMode = 3;
    }
}

// ---------------------------------------------------------------------------------------------
// TEncryption

TEncryption::TEncryption(const std::string& Password, int AMode, int ABufSize)
    : TCrypt(Password, AMode, ABufSize) {
    PrngInit(CounterEntropy, FPrngCtx);
}

TEncryption::~TEncryption() {
    PrngEnd(FPrngCtx);
}

void TEncryption::DoProgress(TFileAction AAction, int64_t ACount, bool ASpeedLimit) {
    if (OnProgress)
        OnProgress(AAction, ACount, ASpeedLimit);
}

bool TEncryption::WriteHeader(std::ostream& sDest) {
    uint8_t salt[16];
    uint8_t verifier[2];
    const auto saltLen = static_cast<size_t>(SaltLength());
    PrngRand(salt, saltLen, FPrngCtx);
    bool ok = FCryptInit(FMode, FPwd.data(), FPwd.size(), salt, verifier, FCryptCtx) == 0;
    try {
        if (ok) {
            WriteBytes(sDest, salt, saltLen);
            WriteBytes(sDest, verifier, sizeof verifier);
        }
    } catch (...) {
        ok = false;
    }
    SecureWipe(verifier, sizeof verifier);
    return ok;
}

void TEncryption::EncryptBlock(uint8_t* Buffer, size_t BLen) {
    FCryptEncrypt(Buffer, BLen, FCryptCtx);
}

bool TEncryption::WriteTrailer(std::ostream& sDest) {
    uint8_t mac[TrailerSize];
    FCryptEnd(mac, FCryptCtx);
    bool ok = true;
    try {
        WriteBytes(sDest, mac, sizeof mac);
    } catch (...) {
        ok = false;
    }
    return ok;
}

bool TEncryption::ReadHeader(std::istream& sSource) {
    uint8_t salt[16];
    uint8_t computed[2];
    uint8_t stored[2];
    const auto saltLen = static_cast<size_t>(SaltLength());
    bool ok = false;
    try {
        if (ReadBytes(sSource, salt, saltLen) == saltLen &&
            FCryptInit(FMode, FPwd.data(), FPwd.size(), salt, computed, FCryptCtx) == 0 &&
            ReadBytes(sSource, stored, sizeof stored) == sizeof stored)
            ok = SameBytes(computed, stored, sizeof stored);
    } catch (...) {
        ok = false;
    }
    SecureWipe(computed, sizeof computed);
    return ok;
}

void TEncryption::DecryptBlock(uint8_t* Buffer, size_t BLen) {
    FCryptDecrypt(Buffer, BLen, FCryptCtx);
}

bool TEncryption::ReadTrailer(std::istream& sSource) {
    uint8_t computed[TrailerSize];
    uint8_t stored[TrailerSize] = {};
    FCryptEnd(computed, FCryptCtx);
    bool ok = false;
    try {
        // A cut-off code is a damaged container, whatever the missing bytes would compare as.
        ok = ReadBytes(sSource, stored, sizeof stored) == sizeof stored &&
             SameBytes(computed, stored, sizeof stored);
    } catch (...) {
        ok = false;
    }
    SecureWipe(computed, sizeof computed);
    return ok;
}

bool TEncryption::EncryptStream(std::istream& sSource, std::ostream& sDest, bool SpeedLimit) {
    // A source that has already failed cannot be read; an empty container would claim it was.
    if (sSource.rdstate() & (std::ios::failbit | std::ios::badbit))
        return false;
    if (!WriteHeader(sDest))
        return false;
    bool ok = false;
    try {
        int64_t total = 0;
        size_t n = 0;
        do {
            n = ReadBytes(sSource, CBuffer.data(), CBufSize);
            total += static_cast<int64_t>(n);
            DoProgress(TFileAction::acEncrypt, total, SpeedLimit);
            EncryptBlock(CBuffer.data(), n);
            WriteBytes(sDest, CBuffer.data(), n);
        } while (n == CBufSize);
        ok = WriteTrailer(sDest);
    } catch (...) {
        ok = false;
    }
    SecureWipe(CBuffer.data(), CBuffer.size());
    return ok;
}

bool TEncryption::DecryptData(std::istream& sSource, std::ostream* sDest, int64_t Remaining,
                              bool SpeedLimit) {
    int64_t total = 0;
    do {
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(CBufSize), Remaining));
        const size_t n = ReadBytes(sSource, CBuffer.data(), want);
        total += static_cast<int64_t>(n);
        DoProgress(TFileAction::acDecrypt, total, SpeedLimit);
        DecryptBlock(CBuffer.data(), n);
        if (n == 0) {
            // The source ended before the announced length: the container is cut short.
            if (Remaining > 0)
                return false;
        } else {
            if (sDest != nullptr)
                WriteBytes(*sDest, CBuffer.data(), n);
            Remaining -= static_cast<int64_t>(n);
        }
    } while (Remaining > 0);
    return true;
}

bool TEncryption::DecryptStream(std::istream& sSource, std::ostream* sDest, int64_t SLength,
                                bool SpeedLimit) {
    if (!ReadHeader(sSource))
        return false;
    // A length below header plus code is a container without data.
    const int64_t overhead = GetHeaderSize() + GetTrailerSize();
    const int64_t remaining = SLength > overhead ? SLength - overhead : 0;
    bool ok = false;
    try {
        ok = DecryptData(sSource, sDest, remaining, SpeedLimit) && ReadTrailer(sSource);
    } catch (...) {
        ok = false;
    }
    SecureWipe(CBuffer.data(), CBuffer.size());
    return ok;
}
