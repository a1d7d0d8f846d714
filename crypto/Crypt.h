#pragma once
// Protection of short secrets (the PDF password) as printable text that can stand as an INI
// value: a length-prefixed, padded record, encrypted into the container of AesLib under a
// pass phrase, written as base-85 or hexadecimal text. All strings hold 8-bit bytes.
#include <string>

// Key: pass phrase (empty: the record is only encoded, not encrypted). Text is cut to
// MaxChars (1 to 8191) bytes and padded to MaxChars - 1 so that the value does not show the
// length of shorter texts. AsHex: upper-case hexadecimal instead of base-85. An empty Text
// gives an empty result.
std::string EncryptString(const std::string& Key, const std::string& Text, int MaxChars,
                          bool AsHex);
// The inverse. An empty Code, or one that does not decrypt under Key (other pass phrase,
// damaged, cut short, edited), gives an empty result.
std::string DecryptString(const std::string& Key, const std::string& Code, bool AsHex);

// Builds a text from its scrambled hexadecimal form (bytes XOR the build's scramble byte,
// a length and up to n / 2 - 1 character codes spread over nibble pairs). Empty in, empty out.
std::string DescrambleHexText(const std::string& HexText);
// The pass phrase built into this build (see VELMORA_SCRAMBLED_PASSPHRASE).
std::string BuiltInPassPhrase();

// The hexadecimal form used by EncryptString/DecryptString: two upper-case digits per byte;
// reading, an invalid pair gives 0 and a single last character is read as one digit.
std::string HexEncode(const std::string& Bytes);
std::string HexDecode(const std::string& Text);
