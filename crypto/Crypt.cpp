#include "crypto/Crypt.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <istream>
#include <ostream>
#include <random>
#include <streambuf>
#include <vector>

#include "CryptConfig.h"
#include "crypto/AesLib.h"
#include "crypto/Base85.h"
#include "crypto/SecureWipe.h"

namespace {

constexpr int MaxRecordChars = 8191;
constexpr size_t MaxShortLength = 222; // longest text with a one-byte length prefix
constexpr uint8_t LengthOffset = 33;
constexpr uint8_t ShortFormLimit = 32; // a first byte up to this starts the two-byte form
constexpr int ContainerBufSize = 4096;
constexpr uint8_t ScrambleByte = VELMORA_SCRAMBLE_BYTE;

// Plain bytes of a secret, wiped when they go. Sized once, so they never move.
class TSecretBytes {
public:
    explicit TSecretBytes(size_t Len) : FData(Len, 0) {}
    ~TSecretBytes() { SecureWipe(FData.data(), FData.size()); }
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;

    uint8_t* data() { return FData.data(); }
    const uint8_t* data() const { return FData.data(); }
    size_t size() const { return FData.size(); }
    uint8_t& operator[](size_t i) { return FData[i]; }

private:
    std::vector<uint8_t> FData;
};

void WipeString(std::string& s) {
    SecureWipe(s.data(), s.size());
}

// A stream buffer over memory the caller owns: reads what is there, writes until it is full.
// Unlike string streams it leaves no copies of the secret in buffers of its own.
class TFixedStreamBuf : public std::streambuf {
public:
    TFixedStreamBuf(uint8_t* Data, size_t Len) {
        char* p = reinterpret_cast<char*>(Data);
        setg(p, p, p + Len);
        setp(p, p + Len);
    }
    size_t Written() const { return static_cast<size_t>(pptr() - pbase()); }
};

int HexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

uint8_t HexPair(char High, char Low) {
    const int h = HexDigit(High);
    const int l = HexDigit(Low);
    return h < 0 || l < 0 ? 0 : static_cast<uint8_t>(h * 16 + l);
}

// Filler codes 33 to 96, uniform: 64 codes, so the low six bits of any uniform word serve.
class TFillerSource {
public:
    TFillerSource() {
        try {
            std::random_device device;
            FGen.seed(device());
        } catch (...) {
            // No system entropy device: the clock is enough to vary the filler.
            FGen.seed(static_cast<std::mt19937::result_type>(
                std::chrono::high_resolution_clock::now().time_since_epoch().count()));
        }
    }
    uint8_t Next() { return static_cast<uint8_t>(33 + (FGen() & 63u)); }

private:
    std::mt19937 FGen;
};

// The record: length prefix, text, filler up to MaxChars - 1 bytes in all (beyond the prefix).
void BuildRecord(const std::string& Text, size_t L, size_t Fill, TSecretBytes& Record) {
    size_t pos = 0;
    if (L <= MaxShortLength) {
        Record[pos++] = static_cast<uint8_t>(L + LengthOffset);
    } else {
        Record[pos++] = static_cast<uint8_t>((L >> 8) & 31);
        Record[pos++] = static_cast<uint8_t>(L & 255);
    }
    std::copy_n(reinterpret_cast<const uint8_t*>(Text.data()), L, Record.data() + pos);
    pos += L;
    TFillerSource filler;
    for (size_t i = 0; i < Fill; ++i)
        Record[pos++] = filler.Next();
}

std::string ReadRecord(const uint8_t* Data, size_t Len) {
    if (Len == 0)
        return {};
    size_t pos = 1;
    size_t textLen = 0;
    if (Data[0] <= ShortFormLimit) {
        if (Len < 2)
            return {};
        textLen = static_cast<size_t>(Data[0]) * 256 + Data[1];
        pos = 2;
    } else {
        textLen = static_cast<size_t>(Data[0] - LengthOffset);
    }
    // A prefix larger than the record yields only the bytes present.
    const size_t n = std::min(textLen, Len - pos);
    return std::string(reinterpret_cast<const char*>(Data + pos), n);
}

std::string Encode(const uint8_t* Data, size_t Len, bool AsHex) {
    std::string bytes(reinterpret_cast<const char*>(Data), Len);
    std::string code = AsHex ? HexEncode(bytes) : EncodeBase85(bytes);
    WipeString(bytes);
    return code;
}

} // namespace

std::string HexEncode(const std::string& Bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(Bytes.size() * 2);
    for (const char ch : Bytes) {
        const auto b = static_cast<uint8_t>(ch);
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

std::string HexDecode(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() / 2 + 1);
    size_t pos = 0;
    for (; pos + 1 < Text.size(); pos += 2)
        out.push_back(static_cast<char>(HexPair(Text[pos], Text[pos + 1])));
    if (pos < Text.size()) {
        const int d = HexDigit(Text[pos]);
        out.push_back(static_cast<char>(d < 0 ? 0 : d));
    }
    return out;
}

std::string EncryptString(const std::string& Key, const std::string& Text, int MaxChars,
                          bool AsHex) {
    if (Text.empty())
        return {};
    const auto maxChars = static_cast<size_t>(std::clamp(MaxChars, 1, MaxRecordChars));
    const size_t len = std::min(Text.size(), maxChars);
    const size_t fill = maxChars > len + 1 ? maxChars - len - 1 : 0;
    const size_t prefix = len <= MaxShortLength ? 1 : 2;
    TSecretBytes record(prefix + len + fill);
    BuildRecord(Text, len, fill, record);
    if (Key.empty())
        return Encode(record.data(), record.size(), AsHex);

    TEncryption enc(Key, 0, ContainerBufSize);
    const size_t size = record.size() + static_cast<size_t>(enc.GetHeaderSize()) +
                        static_cast<size_t>(enc.GetTrailerSize());
    std::vector<uint8_t> container(size, 0);
    TFixedStreamBuf sourceBuf(record.data(), record.size());
    TFixedStreamBuf destBuf(container.data(), container.size());
    std::istream source(&sourceBuf);
    std::ostream dest(&destBuf);
    if (!enc.EncryptStream(source, dest, false) || destBuf.Written() != size)
        return {};
    return Encode(container.data(), container.size(), AsHex);
}

std::string DecryptString(const std::string& Key, const std::string& Code, bool AsHex) {
    if (Code.empty())
        return {};
    std::string bytes = AsHex ? HexDecode(Code) : DecodeBase85(Code);
    std::string text;
    if (Key.empty()) {
        text = ReadRecord(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    } else if (!bytes.empty()) {
        TEncryption enc(Key, 0, ContainerBufSize);
        TSecretBytes record(bytes.size()); // the plaintext is shorter than its container
        TFixedStreamBuf sourceBuf(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
        TFixedStreamBuf destBuf(record.data(), record.size());
        std::istream source(&sourceBuf);
        std::ostream dest(&destBuf);
        if (enc.DecryptStream(source, &dest, static_cast<int64_t>(bytes.size()), false))
            text = ReadRecord(record.data(), destBuf.Written());
    }
    WipeString(bytes);
    return text;
}

std::string DescrambleHexText(const std::string& HexText) {
    const size_t n = HexText.size() / 2;
    if (n < 2)
        return {};
    TSecretBytes bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<uint8_t>(HexPair(HexText[2 * i], HexText[2 * i + 1]) ^ ScrambleByte);
    // Value k sits in the nibbles of bytes 2k and 2k+1; the other two nibbles are filler.
    const auto value = [&bytes](size_t k) -> uint8_t {
        const uint8_t a = bytes[2 * k];
        const uint8_t b = bytes[2 * k + 1];
        if (k % 2 == 0)
            return static_cast<uint8_t>(((b & 0x0F) << 4) | (a & 0x0F));
        return static_cast<uint8_t>((a & 0xF0) | (b >> 4));
    };
    // A length beyond the values present is cut to what the bytes hold.
    const size_t len = std::min<size_t>(value(0), n / 2 - 1);
    std::string text(len, '\0');
    for (size_t k = 1; k <= len; ++k)
        text[k - 1] = static_cast<char>(value(k));
    return text;
}

std::string BuiltInPassPhrase() {
    return DescrambleHexText(VELMORA_SCRAMBLED_PASSPHRASE);
}
