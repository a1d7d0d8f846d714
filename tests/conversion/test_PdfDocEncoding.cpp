// PDFDocEncoding of RC4 passwords: every byte whose character differs from
// Latin-1, the undefined bytes, and whole passwords as a user types them.
#include "conversion/PdfDocEncoding.h"
#include "support/Secrets.h"

#include <gtest/gtest.h>

#include <QProcess>

#include <algorithm>
#include <array>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// pikepdf's own "pdfdoc" codec (Debian's python3-pikepdf) as the reference:
// for each byte the character it decodes to, or -1 where it has none.
std::array<int, 256> referenceTable() {
    std::array<int, 256> Table{};
    Table.fill(-2);
    QProcess Python;
    Python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"PY(
import pikepdf
for b in range(256):
    try:
        print(b, ord(bytes([b]).decode('pdfdoc')))
    except UnicodeDecodeError:
        print(b, -1)
)PY")});
    if (!Python.waitForFinished(60000) || Python.exitCode() != 0)
        return Table;
    for (const QByteArray& Line : Python.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> Fields = Line.split(' ');
        if (Fields.size() == 2 && Fields[0].toInt() >= 0 && Fields[0].toInt() < 256)
            Table[size_t(Fields[0].toInt())] = Fields[1].toInt();
    }
    return Table;
}

bool isControl(int Code) {
    return Code < 0x20 && Code != u'\t' && Code != u'\n' && Code != u'\r';
}

TEST(PdfDocByte, AgreesWithAnIndependentCodec) {
    const std::array<int, 256> Reference = referenceTable();
    ASSERT_NE(Reference[0x41], -2) << "pikepdf's pdfdoc codec did not answer";
    int Differing = 0;
    for (int Byte = 0; Byte < 256; ++Byte) {
        SCOPED_TRACE(Byte);
        const int Code = Reference[size_t(Byte)];
        ASSERT_NE(Code, -2);
        if (Code < 0 || isControl(Code)) {
            // No character for the byte (or a control character, which no
            // password carries): its Latin-1 character has no byte either.
            EXPECT_FALSE(PdfDocByte(char32_t(Byte)).has_value());
            continue;
        }
        const std::optional<char> Got = PdfDocByte(char32_t(Code));
        ASSERT_TRUE(Got.has_value()) << std::hex << Code;
        EXPECT_EQ(static_cast<unsigned char>(*Got), Byte) << std::hex << Code;
        if (Code != Byte) {
            ++Differing;
            // The Latin-1 character of a byte that PDFDocEncoding gives to
            // another character has no byte of its own, unless that
            // character sits elsewhere in the table.
            if (std::find(Reference.begin(), Reference.end(), Byte) == Reference.end()) {
                EXPECT_FALSE(PdfDocByte(char32_t(Byte)).has_value()) << std::hex << Byte;
            }
        }
    }
    EXPECT_EQ(Differing, 40);
}

TEST(PdfDocByte, UndefinedAndMissingCharacters) {
    // The Latin-1 characters of the bytes PDFDocEncoding assigns otherwise or
    // leaves undefined, control characters, and characters it lacks.
    const char32_t missing[] = {0x00,  0x01,  0x08,   0x0B,   0x17,       0x18,   0x1F,
                                0x7F,  0x80,  0x81,   0x9E,   0x9F,       0xA0,   0xAD,
                                0x100, 0x3A9, 0x0430, 0x20AD, 0x2212 + 1, 0xFB03, 0x1F600};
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
        {"Größe", "Gr\xF6\xDF"
                  "e"},
        {"Ärger über Öl", "\xC4rger \xFC"
                          "ber \xD6l"},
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
        EXPECT_TRUE(Rc4PasswordError(TSecret::FromText(S(c.typed))).isEmpty()) << c.typed;
    }
}

TEST(EncodePdfDoc, PasswordsRC4CannotCarry) {
    const QString refused[] = {
        S("Ωmega"),
        S("пароль"),
        S("a😀b"),
        S("q\xCC\x88"),
        QString(QChar(u'x')) + QChar(0xD800), // broken UTF-16
        QStringLiteral("tab\x01"),
    };
    const QString message = S("Das Kennwort enthält Zeichen, die mit 40 oder 128 Bit nicht "
                              "verschlüsselt werden können. Bitte wählen Sie 256 Bit (AES).");
    for (const QString& password : refused) {
        EXPECT_FALSE(EncodePdfDoc(password).has_value()) << password.toStdString();
        EXPECT_EQ(Rc4PasswordError(TSecret::FromText(password)), message) << password.toStdString();
    }
}

} // namespace
