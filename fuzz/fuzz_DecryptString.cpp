// Stored password values come from a settings file anyone can edit. The first byte picks the
// form (bit 0: hexadecimal, bit 1: no pass phrase, so the record reader is reached directly);
// the rest is the value.
#include <cstddef>
#include <cstdint>
#include <string>

#include "crypto/Crypt.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return 0;
    static const std::string key = BuiltInPassPhrase();
    const bool asHex = (Data[0] & 1) != 0;
    const bool withKey = (Data[0] & 2) == 0;
    const std::string code(reinterpret_cast<const char*>(Data + 1), Size - 1);
    const std::string text = DecryptString(withKey ? key : std::string(), code, asHex);
    // Never more than the value can hold: a "z" stands for four bytes.
    if (text.size() > 4 * code.size())
        __builtin_trap();
    return 0;
}
