/*
 * Turns text into PDFDocEncoding, one byte per character, and refuses the whole text as soon as
 * one character has no byte. A password passes from UTF-8 to a QString, is composed, and then goes
 * character by character through the range test and, failing that, the table. The error text for
 * the user comes from a trial run of that same path, so the two cannot disagree.
 */
#include "conversion/PdfDocEncoding.h"

#include "conversion/SecretWipe.h"

#include <array>
#include <utility>

namespace {

// The bytes whose character differs from Latin-1: 0x18-0x1F (accents) and
// 0x80-0xA0 (punctuation, ligatures, letters and the euro sign).
constexpr std::array<std::pair<char32_t, unsigned char>, 40> OwnBytes{{
    {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C}, {0x02DB, 0x1D},
    {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81}, {0x2021, 0x82}, {0x2026, 0x83},
    {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86}, {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89},
    {0x2212, 0x8A}, {0x2030, 0x8B}, {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F},
    {0x2019, 0x90}, {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
    {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A}, {0x0142, 0x9B},
    {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
}};

// False for 0x7F to 0xA0 and 0xAD as well as for the other control characters; PdfDocByte then
// looks these up in OwnBytes, where none of them is a character, so they end without a byte.
bool sameAsLatin1(char32_t Code) {
    if (Code == u'\t' || Code == u'\n' || Code == u'\r')
        return true;
    if (Code >= 0x20 && Code <= 0x7E)
        return true;
    return Code >= 0xA1 && Code <= 0xFF && Code != 0xAD;
}

} // namespace

std::optional<char> PdfDocByte(char32_t Code) {
    if (sameAsLatin1(Code))
        return static_cast<char>(Code);
    // The euro sign, 0x20AC, fails the range test and is found here as byte 0xA0.
    for (const auto& [Character, Byte] : OwnBytes) {
        if (Character == Code)
            return static_cast<char>(Byte);
    }
    return std::nullopt;
}

std::optional<QByteArray> EncodePdfDoc(const QString& Typed) {
    if (!Typed.isValidUtf16())
        return std::nullopt;
    // A decomposed "a" with its diaeresis is the "ä" a reader's user types.
    QString Text = Typed.normalized(QString::NormalizationForm_C);
    QByteArray Bytes;
    // Each UTF-16 unit gives at most one byte, so this room suffices and Bytes never grows, which
    // would leave an unwiped copy of its start behind.
    Bytes.reserve(Text.size());
    // Walked in place: a UCS-4 copy of the password would be one more to wipe.
    for (qsizetype I = 0; I < Text.size(); ++I) {
        char32_t Code = Text[I].unicode();
        if (Text[I].isHighSurrogate()) {
            // Reading I + 1 stays in bounds because broken UTF-16, such as a lone high surrogate
            // at the end, was refused above.
            Code = QChar::surrogateToUcs4(Text[I], Text[I + 1]);
            ++I;
        }
        const std::optional<char> Byte = PdfDocByte(Code);
        if (!Byte) {
            WipeBytes(Bytes);
            WipeString(Text);
            return std::nullopt;
        }
        Bytes += *Byte;
    }
    WipeString(Text);
    return Bytes;
}

std::optional<TSecret> EncodePdfDoc(const TSecret& Password) {
    if (!Password.IsValidUtf8())
        return std::nullopt;
    const TSecretQString Text(Password);
    std::optional<QByteArray> Bytes = EncodePdfDoc(Text.Text());
    if (!Bytes)
        return std::nullopt;
    TSecret Encoded(std::string_view(Bytes->constData(), std::size_t(Bytes->size())));
    // Wiped only once Encoded has been built, since the view passed to it points into these bytes.
    WipeBytes(*Bytes);
    return Encoded;
}

QString Rc4PasswordError(const TSecret& Password) {
    if (!EncodePdfDoc(Password))
        return QStringLiteral("Das Kennwort enthält Zeichen, die mit 40 oder 128 Bit nicht "
                              "verschlüsselt werden können. Bitte wählen Sie 256 Bit (AES).");
    return QString();
}
