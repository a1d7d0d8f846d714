// The stored password goes through Windows-1252: what it can hold must come
// back unchanged, anything else becomes "?" one character for one.
#include "common/AnsiText.h"

#include <gtest/gtest.h>

TEST(AnsiText, RoundTripsWhatWindows1252Holds) {
    const QString text = QString::fromUtf8("Grüße € ‚„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ ÿ!~");
    const std::string bytes = ToAnsiCodePage(text);
    EXPECT_EQ(bytes.size(), static_cast<size_t>(text.size()));
    EXPECT_EQ(static_cast<unsigned char>(bytes[6]), 0x80u); // the euro sign
    EXPECT_EQ(FromAnsiCodePage(bytes), text);
}

TEST(AnsiText, ReplacesWhatItCannotHoldCharacterForCharacter) {
    struct Case {
        const char* utf8;
        const char* expected;
    } cases[] = {
        {"a\xce\xa9z", "a?z"},              // Greek omega
        {"\xf0\x9f\x98\x80!", "?!"},        // outside the basic plane: one character, one "?"
        {"\xe4\xb8\xad\xe6\x96\x87", "??"}, // two CJK characters
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ToAnsiCodePage(QString::fromUtf8(c.utf8)), c.expected) << c.utf8;
}

TEST(AnsiText, UndefinedBytesDecodeAsQuestionMarks) {
    EXPECT_EQ(FromAnsiCodePage(std::string("a\x81"
                                           "b\x8d",
                                           4)),
              QStringLiteral("a?b?"));
}
