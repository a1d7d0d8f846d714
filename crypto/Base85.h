#pragma once
// Ascii85 digits without the "<~" "~>" delimiters: groups of four bytes become five
// characters with codes 33 to 117 ("!" to "u"), a group of four zero bytes becomes "z",
// and a short last group of n bytes becomes n + 1 characters. The text holds no blanks or
// control characters, but it does hold punctuation such as '"', ';' and '='.
#include <cstddef>
#include <cstdint>
#include <string>

// One group of Len (1 to 4) bytes to Len + 1 characters, or "z" for four zero bytes.
// Returns the number of characters written to Out (room for 5).
size_t EncodeBase85Block(const uint8_t* In, size_t Len, char* Out);
// One group of Len (1 to 5) characters to Len - 1 bytes (4 for a full group), a short group
// padded with "u". Characters outside the digit range are not rejected; they give wrong
// bytes. Returns the number of bytes written to Out (room for 4).
size_t DecodeBase85Block(const char* In, size_t Len, uint8_t* Out);

std::string EncodeBase85(const std::string& Bytes);
std::string DecodeBase85(const std::string& Text);
