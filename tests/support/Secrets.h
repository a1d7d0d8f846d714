#pragma once
// Passwords as the tests write them, in the program's secret type.
#include "common/Secret.h"

#include <QString>

inline TSharedSecret SecretOf(const QString& Text) {
    return ShareSecret(TSecret::FromText(Text));
}

inline QString TextOf(const TSharedSecret& Secret) {
    return Secret ? TSecretQString(*Secret).Text() : QString();
}
