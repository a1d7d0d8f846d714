#include "common/Secret.h"

#include <QStringDecoder>

#include <gtest/gtest.h>

#include <string>
#include <type_traits>

namespace {

// A password is never copied by accident: an assignment or a by-value
// parameter that would copy it does not compile.
static_assert(!std::is_copy_constructible_v<TSecret>);
static_assert(!std::is_copy_assignable_v<TSecret>);
static_assert(std::is_nothrow_move_constructible_v<TSecret>);
static_assert(std::is_nothrow_move_assignable_v<TSecret>);
// What a run's jobs share can only be read.
static_assert(std::is_same_v<TSharedSecret::element_type, const TSecret>);

TEST(Secret, MovedLeavesNothingBehindAndClonesAreIndependent) {
    TSecret A(std::string_view("geh\0eim", 7));
    EXPECT_EQ(A.Size(), 7u);
    EXPECT_TRUE(A.Contains('\0'));
    TSecret B = std::move(A);
    EXPECT_TRUE(A.IsEmpty()); // NOLINT(bugprone-use-after-move): that is the point
    EXPECT_STREQ(A.CStr(), "");
    EXPECT_EQ(B.View(), std::string_view("geh\0eim", 7));
    TSecret C = B.Clone();
    B.Clear();
    EXPECT_TRUE(B.IsEmpty());
    EXPECT_EQ(C.View(), std::string_view("geh\0eim", 7));
    // Growing keeps the bytes and the NUL behind them.
    for (int I = 0; I < 100; ++I)
        C.Append('x');
    EXPECT_EQ(C.Size(), 107u);
    EXPECT_EQ(C.CStr()[107], '\0');
    EXPECT_EQ(C.View().substr(0, 7), std::string_view("geh\0eim", 7));
}

TEST(Secret, TextGoesInAsUtf8AndTheTakenStringIsEmptied) {
    QString Typed = QStringLiteral("Ωmega äöü€ \U0001F600");
    const std::string Expected = Typed.toStdString();
    const TSecret Copied = TSecret::FromText(Typed);
    EXPECT_EQ(Copied.View(), Expected);
    const TSecret Taken = TSecret::TakeText(Typed);
    EXPECT_EQ(Taken.View(), Expected);
    EXPECT_TRUE(Typed.isEmpty());
    EXPECT_EQ(TSecretQString(Taken).Text(), QStringLiteral("Ωmega äöü€ \U0001F600"));
    // A leading U+FEFF is part of the text both ways; a broken surrogate
    // half is kept so that the text is refused, never turned into "?".
    const TSecret Marked = TSecret::FromText(QStringLiteral("\uFEFFp"));
    EXPECT_EQ(Marked.View(), "\xEF\xBB\xBFp");
    EXPECT_EQ(TSecretQString(Marked).Text(), QStringLiteral("\uFEFFp"));
    for (const QString& Broken :
         {QStringLiteral("x") + QChar(0xD800), QString(QChar(0xDC00)) + u'y',
          QString(QChar(0xD800)) + QChar(0xD800) + QChar(0xDC00)}) {
        const TSecret Refused = TSecret::FromText(Broken);
        EXPECT_FALSE(Refused.IsValidUtf8()) << Refused.View();
    }
    EXPECT_TRUE(TSecret::FromText(QString(QChar(0xD83D)) + QChar(0xDE00)).IsValidUtf8());
    EXPECT_EQ(ShareSecret(TSecret()), nullptr);
    EXPECT_FALSE(HasSecret(nullptr));
    EXPECT_TRUE(HasSecret(ShareSecret(TSecret::FromText(QStringLiteral("a")))));
}

// Strict UTF-8 as Qt's own decoder sees it: every sequence of one and two
// bytes and every one of three that starts a three-byte form, with the
// edges of the four-byte forms.
TEST(Secret, Utf8CheckAgreesWithQtsDecoder) {
    auto qtAccepts = [](const std::string& Bytes) {
        QStringDecoder Decode(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString Text = Decode(QByteArrayView(Bytes.data(), qsizetype(Bytes.size())));
        return !Decode.hasError();
    };
    auto check = [&](const std::string& Bytes) {
        const bool Ours = TSecret(Bytes).IsValidUtf8();
        if (Ours != qtAccepts(Bytes)) {
            ADD_FAILURE() << "disagree on "
                          << QByteArray::fromStdString(Bytes).toHex().toStdString();
            return false;
        }
        return true;
    };
    for (int A = 0; A < 256; ++A)
        for (int B = 0; B < 256; ++B)
            if (!check({char(A), char(B)}))
                return;
    for (int A = 0xE0; A <= 0xEF; ++A)
        for (int B = 0; B < 256; ++B)
            for (int C = 0x70; C < 0xD0; ++C)
                if (!check({char(A), char(B), char(C)}))
                    return;
    for (int A = 0xEF; A <= 0xF7; ++A)
        for (int B = 0x70; B < 0xD0; ++B)
            for (const char C : {'\x80', '\xBF', '\xC0'})
                for (const char D : {'\x7F', '\x80', '\xBF'})
                    if (!check({char(A), char(B), C, D}))
                        return;
    EXPECT_TRUE(TSecret().IsValidUtf8());
    EXPECT_FALSE(TSecret("\xE2\x82").IsValidUtf8()); // cut short
}

} // namespace
