// PDFDocEncoding of RC4 passwords: every byte whose character differs from
// Latin-1, the undefined bytes, and whole passwords as a user types them.
#include "conversion/PdfDocEncoding.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TEST(PdfDocByte, OwnAssignmentsAndLatin1) {
    struct Case {
        char32_t code;
        int byte;
    };
    const Case cases[] = {
        {0x02D8, 0x18}, {0x02C7, 0x19}, {0x02C6, 0x1A}, {0x02D9, 0x1B}, {0x02DD, 0x1C},
        {0x02DB, 0x1D}, {0x02DA, 0x1E}, {0x02DC, 0x1F}, {0x2022, 0x80}, {0x2020, 0x81},
        {0x2021, 0x82}, {0x2026, 0x83}, {0x2014, 0x84}, {0x2013, 0x85}, {0x0192, 0x86},
        {0x2044, 0x87}, {0x2039, 0x88}, {0x203A, 0x89}, {0x2212, 0x8A}, {0x2030, 0x8B},
        {0x201E, 0x8C}, {0x201C, 0x8D}, {0x201D, 0x8E}, {0x2018, 0x8F}, {0x2019, 0x90},
        {0x201A, 0x91}, {0x2122, 0x92}, {0xFB01, 0x93}, {0xFB02, 0x94}, {0x0141, 0x95},
        {0x0152, 0x96}, {0x0160, 0x97}, {0x0178, 0x98}, {0x017D, 0x99}, {0x0131, 0x9A},
        {0x0142, 0x9B}, {0x0153, 0x9C}, {0x0161, 0x9D}, {0x017E, 0x9E}, {0x20AC, 0xA0},
        // Latin-1 and ASCII keep their byte.
        {u'\t', 0x09}, {u'\n', 0x0A}, {u'\r', 0x0D}, {u' ', 0x20}, {u'~', 0x7E},
        {0xA1, 0xA1}, {0xAC, 0xAC}, {0xAE, 0xAE}, {0xC4, 0xC4}, {0xDF, 0xDF},
        {0xE4, 0xE4}, {0xF6, 0xF6}, {0xFC, 0xFC}, {0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        const std::optional<char> byte = PdfDocByte(c.code);
        ASSERT_TRUE(byte.has_value()) << std::hex << unsigned(c.code);
        EXPECT_EQ(static_cast<unsigned char>(*byte), c.byte) << std::hex << unsigned(c.code);
    }
}

TEST(PdfDocByte, UndefinedAndMissingCharacters) {
    // The Latin-1 characters of the bytes PDFDocEncoding assigns otherwise or
    // leaves undefined, control characters, and characters it lacks.
    const char32_t missing[] = {0x00,   0x01,   0x08,   0x0B,   0x17,   0x18,   0x1F,
                                0x7F,   0x80,   0x81,   0x9E,   0x9F,   0xA0,   0xAD,
                                0x100,  0x3A9,  0x0430, 0x20AD, 0x2212 + 1, 0xFB03,
                                0x1F600};
    for (const char32_t code : missing)
        EXPECT_FALSE(PdfDocByte(code).has_value()) << std::hex << unsigned(code);
}

TEST(EncodePdfDoc, TypedPasswords) {
    struct Case {
        const char* typed;
        QByteArray bytes;
    };
    const Case cases[] = {
        {"geheim", "geheim"},
        {"Größe", "Gr\xF6\xDF" "e"},
        {"Ärger über Öl", "\xC4rger \xFC" "ber \xD6l"},
        {"100€", "100\xA0"},
        {"„Zitat“ – ‰ …", "\x8CZitat\x8D \x85 \x8B \x83"},
        {"Œuvre™ ﬁ", "\x96uvre\x92 \x93"},
        {"decomposed a\xCC\x88", "decomposed \xE4"},
        {"", ""},
    };
    for (const Case& c : cases) {
        const std::optional<QByteArray> bytes = EncodePdfDoc(S(c.typed));
        ASSERT_TRUE(bytes.has_value()) << c.typed;
        EXPECT_EQ(*bytes, c.bytes) << c.typed;
        EXPECT_TRUE(Rc4PasswordError(S(c.typed)).isEmpty()) << c.typed;
    }
}

TEST(EncodePdfDoc, PasswordsRC4CannotCarry) {
    const QString refused[] = {
        S("Ωmega"), S("пароль"), S("a😀b"), S("q\xCC\x88"),
        QString(QChar(u'x')) + QChar(0xD800), // broken UTF-16
        QStringLiteral("tab\x01"),
    };
    const QString message = S("Das Kennwort enthält Zeichen, die mit 40 oder 128 Bit nicht "
                              "verschlüsselt werden können. Bitte wählen Sie 256 Bit (AES).");
    for (const QString& password : refused) {
        EXPECT_FALSE(EncodePdfDoc(password).has_value()) << password.toStdString();
        EXPECT_EQ(Rc4PasswordError(password), message) << password.toStdString();
    }
}

} // namespace
