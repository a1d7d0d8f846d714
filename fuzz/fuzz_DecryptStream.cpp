// A container of any bytes, with any announced length and buffer size. Byte 0 picks the key
// mode, byte 1 the buffer size, byte 2 shifts the announced length around the true one and
// byte 3 chooses between a destination and a check-only run; the rest is the container,
// encrypted under the password "fuzz".
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "crypto/AesLib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size < 4)
        return 0;
    const int mode = Data[0] % 3 + 1;
    const int bufSize = Data[1] + 1;
    const int64_t length = static_cast<int64_t>(Size - 4) + static_cast<int8_t>(Data[2]);
    const bool toStream = (Data[3] & 1) != 0;
    const std::string container(reinterpret_cast<const char*>(Data + 4), Size - 4);

    TEncryption enc("fuzz", mode, bufSize);
    int64_t last = 0;
    enc.OnProgress = [&last](TFileAction, int64_t count, bool) {
        if (count < last)
            __builtin_trap(); // running totals never go back
        last = count;
    };
    std::istringstream source(container);
    std::ostringstream dest;
    const bool ok = enc.DecryptStream(source, toStream ? &dest : nullptr, length, false);
    if (dest.str().size() > container.size())
        __builtin_trap();
    // A container that checks out must have been exactly as long as announced.
    if (ok && length >= enc.GetHeaderSize() + 10 &&
        dest.str().size() + static_cast<size_t>(enc.GetHeaderSize() + 10) !=
            static_cast<size_t>(length) &&
        toStream)
        __builtin_trap();
    return 0;
}
