/*
 * Keeps secret bytes in a heap buffer that is zeroed before it is freed, and converts them from
 * and to QString. Text comes in through FromText or TakeText, which encode it as UTF-8 and hand it
 * to Append; Reserve allocates the buffer, and Clear, which the destructor and move assignment
 * also use, ends it. The buffer holds FCapacity + 1 bytes, the extra one for the NUL, and pointer,
 * size and capacity have to change together.
 */
#include "common/Secret.h"

#include <QByteArray>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <utility>

#include <string.h>

namespace {

// explicit_bzero is not dropped by the optimizer, as a memset on memory about to be freed may be.
void wipe(void* Data, std::size_t Size) noexcept {
    if (Data && Size > 0)
        explicit_bzero(Data, Size);
}

// The length of the UTF-8 sequence at S (of N bytes left), 0 when it is not
// one: the table of well-formed sequences of the Unicode standard.
std::size_t sequenceLength(const unsigned char* S, std::size_t N) noexcept {
    // S[0] is read before N is looked at, so at least one byte must be left; the loop in
    // IsValidUtf8 sees to that.
    const unsigned char B = S[0];
    if (B < 0x80)
        return 1;
    auto tail = [&](std::size_t I, unsigned char Low = 0x80, unsigned char High = 0xBF) {
        return I < N && S[I] >= Low && S[I] <= High;
    };
    if (B >= 0xC2 && B <= 0xDF)
        return tail(1) ? 2 : 0;
    if (B == 0xE0)
        return tail(1, 0xA0) && tail(2) ? 3 : 0;
    if ((B >= 0xE1 && B <= 0xEC) || B == 0xEE || B == 0xEF)
        return tail(1) && tail(2) ? 3 : 0;
    // ED A0 80 would be U+D800; capping the second byte at 0x9F refuses the surrogate halves that
    // FromText lets through.
    if (B == 0xED)
        return tail(1, 0x80, 0x9F) && tail(2) ? 3 : 0;
    if (B == 0xF0)
        return tail(1, 0x90) && tail(2) && tail(3) ? 4 : 0;
    if (B >= 0xF1 && B <= 0xF3)
        return tail(1) && tail(2) && tail(3) ? 4 : 0;
    if (B == 0xF4)
        return tail(1, 0x80, 0x8F) && tail(2) && tail(3) ? 4 : 0;
    return 0;
}

} // namespace

TSecret::TSecret(std::string_view Bytes) {
    Append(Bytes);
}

TSecret TSecret::FromText(const QString& Text) {
    // Encoded here rather than by QString::toUtf8, which would leave one more
    // copy to wipe and turn a broken surrogate into "?": a password nobody
    // typed. A broken half is written as the three bytes of its code point,
    // which IsValidUtf8 refuses.
    TSecret Secret;
    // A UTF-16 unit takes at most three bytes (a pair takes four for two units), so no Append
    // below has to grow the buffer.
    Secret.Reserve(3 * std::size_t(Text.size()));
    for (qsizetype I = 0; I < Text.size(); ++I) {
        char32_t Code = Text[I].unicode();
        if (Text[I].isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
            Code = QChar::surrogateToUcs4(Text[I], Text[I + 1]);
            ++I;
        }
        char Bytes[4];
        std::size_t N = 0;
        if (Code < 0x80) {
            Bytes[N++] = char(Code);
        } else if (Code < 0x800) {
            Bytes[N++] = char(0xC0 | (Code >> 6));
            Bytes[N++] = char(0x80 | (Code & 0x3F));
        } else if (Code < 0x10000) {
            Bytes[N++] = char(0xE0 | (Code >> 12));
            Bytes[N++] = char(0x80 | ((Code >> 6) & 0x3F));
            Bytes[N++] = char(0x80 | (Code & 0x3F));
        } else {
            Bytes[N++] = char(0xF0 | (Code >> 18));
            Bytes[N++] = char(0x80 | ((Code >> 12) & 0x3F));
            Bytes[N++] = char(0x80 | ((Code >> 6) & 0x3F));
            Bytes[N++] = char(0x80 | (Code & 0x3F));
        }
        Secret.Append(std::string_view(Bytes, N));
        wipe(Bytes, sizeof Bytes);
    }
    return Secret;
}

TSecret TSecret::TakeText(QString& Text) {
    TSecret Secret = FromText(Text);
    // Wiped before clear() lets go of the buffer. Text must not share its characters with another
    // QString, or data() detaches and the zeros reach only the new copy.
    if (!Text.isEmpty())
        wipe(Text.data(), std::size_t(Text.size()) * sizeof(QChar));
    Text.clear();
    return Secret;
}

TSecret::TSecret(TSecret&& Other) noexcept
    : FData(std::move(Other.FData)), FSize(std::exchange(Other.FSize, 0)),
      FCapacity(std::exchange(Other.FCapacity, 0)) {}

TSecret& TSecret::operator=(TSecret&& Other) noexcept {
    if (this != &Other) {
        // Moving into FData alone would free the old bytes without zeroing them.
        Clear();
        FData = std::move(Other.FData);
        FSize = std::exchange(Other.FSize, 0);
        FCapacity = std::exchange(Other.FCapacity, 0);
    }
    return *this;
}

bool TSecret::IsValidUtf8() const noexcept {
    const auto* S = reinterpret_cast<const unsigned char*>(CStr());
    for (std::size_t I = 0; I < FSize;) {
        const std::size_t Length = sequenceLength(S + I, FSize - I);
        if (Length == 0)
            return false;
        I += Length;
    }
    return true;
}

void TSecret::Reserve(std::size_t Bytes) {
    if (Bytes <= FCapacity && FData)
        return;
    auto Grown = std::make_unique<char[]>(Bytes + 1); // zeroed
    if (FSize > 0)
        std::memcpy(Grown.get(), FData.get(), FSize);
    if (FData)
        wipe(FData.get(), FCapacity + 1);
    FData = std::move(Grown);
    FCapacity = Bytes;
}

// Bytes must not point into this secret: growing frees the old buffer before the copy is made.
void TSecret::Append(std::string_view Bytes) {
    if (Bytes.empty())
        return;
    // Doubling keeps appending byte by byte cheap: a full buffer of 8 grows to 16 for a ninth
    // byte.
    if (FSize + Bytes.size() > FCapacity || !FData)
        Reserve(std::max(FSize + Bytes.size(), 2 * FCapacity));
    std::memcpy(FData.get() + FSize, Bytes.data(), Bytes.size());
    FSize += Bytes.size();
    FData[FSize] = '\0';
}

void TSecret::Clear() noexcept {
    if (FData)
        wipe(FData.get(), FCapacity + 1);
    FData.reset();
    FSize = 0;
    FCapacity = 0;
}

TSharedSecret ShareSecret(TSecret&& Secret) {
    if (Secret.IsEmpty())
        return nullptr;
    return std::make_shared<const TSecret>(std::move(Secret));
}

// A leading U+FEFF is part of the password, not a byte order mark to drop.
TSecretQString::TSecretQString(const TSecret& Secret) {
    QStringDecoder Decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    FText = Decode(QByteArrayView(Secret.CStr(), qsizetype(Secret.Size())));
}

TSecretQString::~TSecretQString() {
    // A QString copied from Text() must be gone by now, since data() would detach from it and
    // leave the shared characters unwiped.
    if (!FText.isEmpty())
        wipe(FText.data(), std::size_t(FText.size()) * sizeof(QChar));
}
