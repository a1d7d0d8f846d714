/*
 * Zeroes a Qt container's characters in place, then empties it.
 */
#include "conversion/SecretWipe.h"

#include <string.h>

void WipeBytes(QByteArray& Data) {
    if (!Data.isEmpty())
        explicit_bzero(Data.data(), static_cast<size_t>(Data.size()));
    Data.clear();
}

void WipeString(QString& Text) {
    // size() counts 16-bit units, so 5 of them are 10 bytes.
    if (!Text.isEmpty())
        explicit_bzero(Text.data(), static_cast<size_t>(Text.size()) * sizeof(QChar));
    Text.clear();
}
