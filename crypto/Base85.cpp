/*
 * Converts between bytes and Ascii85 text one group at a time, treating each group as a big-endian
 * 32-bit number. The string functions cut the input into groups and append as many characters or
 * bytes as the block functions report. A shorter last group therefore needs no separate path.
 */
#include "crypto/Base85.h"

namespace {
constexpr unsigned FirstDigit = 33;   // "!" carries digit 0
constexpr unsigned HighestDigit = 84; // "u"
} // namespace

size_t EncodeBase85Block(const uint8_t* In, size_t Len, char* Out) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i)
        value = (value << 8) | (i < Len ? In[i] : 0u);
    // Full groups only: a short group of zeros must keep its length, so one zero byte becomes "!!"
    // and not "z".
    if (Len == 4 && value == 0) {
        Out[0] = 'z';
        return 1;
    }
    char digits[5];
    for (int i = 4; i >= 0; --i) {
        digits[i] = static_cast<char>(FirstDigit + value % 85);
        value /= 85;
    }
    const size_t count = Len + 1;
    for (size_t i = 0; i < count; ++i)
        Out[i] = digits[i];
    return count;
}

size_t DecodeBase85Block(const char* In, size_t Len, uint8_t* Out) {
    // Unsigned arithmetic: the number is taken modulo 2^32, and so are characters outside
    // the digit range.
    uint32_t value = 0;
    for (size_t i = 0; i < 5; ++i) {
        // Dropping the low digits rounded the number down, so missing ones count as the highest
        // digit. Byte 0x41 encodes to "5l"; padded with "u" its top byte is 0x41 again, padded
        // with "!" it would be 0x40.
        const uint32_t digit = i < Len
                                   ? static_cast<uint32_t>(static_cast<uint8_t>(In[i])) - FirstDigit
                                   : HighestDigit;
        value = value * 85u + digit;
    }
    // A single leftover character cannot hold a whole byte and yields nothing.
    const size_t count = Len >= 5 ? 4 : (Len == 0 ? 0 : Len - 1);
    for (size_t i = 0; i < count; ++i)
        Out[i] = static_cast<uint8_t>(value >> (24 - 8 * i));
    return count;
}

std::string EncodeBase85(const std::string& Bytes) {
    std::string out;
    out.reserve(Bytes.size() / 4 * 5 + 5);
    const auto* data = reinterpret_cast<const uint8_t*>(Bytes.data());
    char group[5];
    for (size_t pos = 0; pos < Bytes.size(); pos += 4) {
        const size_t len = Bytes.size() - pos < 4 ? Bytes.size() - pos : 4;
        out.append(group, EncodeBase85Block(data + pos, len, group));
    }
    return out;
}

std::string DecodeBase85(const std::string& Text) {
    std::string out;
    out.reserve(Text.size() / 5 * 4 + 4);
    uint8_t group[4];
    size_t pos = 0;
    while (pos < Text.size()) {
        if (Text[pos] == 'z') {
            out.append(4, '\0');
            ++pos;
            continue;
        }
        const size_t len = Text.size() - pos < 5 ? Text.size() - pos : 5;
        const size_t n = DecodeBase85Block(Text.data() + pos, len, group);
        out.append(reinterpret_cast<const char*>(group), n);
        pos += len;
    }
    return out;
}
