// The rules that turn a job's title into the name of its PDF, and the job
// options that choose the profile and PDF/A.
#include "printer/JobOptions.h"
#include "printer/JobUser.h"
#include "printer/PdfName.h"

#include <gtest/gtest.h>

namespace {

// One title as the print job gives it and the base name expected for it, without ".pdf"; both are
// UTF-8.
struct NameCase {
    const char* title;
    const char* base;
};

TEST(PdfName, TitlesGiveSafeBaseNames) {
    // Slashes become "_" and leading dots and dashes go, so "../../.bashrc" turns into
    // ".._.._.bashrc" and then "_.._.bashrc": no path, hidden file or option is left. One ".pdf"
    // is dropped in any case of letters, and before the leading dots, or ".pdf" would end as "pdf"
    // and not as the fallback name.
    const NameCase cases[] = {
        {"Brief an Oma", "Brief an Oma"},
        {"../../.bashrc", "_.._.bashrc"},
        {"-rf --help", "rf --help"},
        {".-.-versteckt", "versteckt"},
        {"/etc/passwd", "_etc_passwd"},
        {"Zeile1\nZeile2\tTab\x7f", "Zeile1Zeile2Tab"},
        {"  Grüße aus Köln  ", "Grüße aus Köln"},
        {"Rechnung.PDF", "Rechnung"},
        {"Rechnung.pdf.pdf", "Rechnung.pdf"},
        {"", "Druckauftrag"},
        {"...", "Druckauftrag"},
        {"\n\r", "Druckauftrag"},
        {".pdf", "Druckauftrag"},
        {"a\u2028b\u0085c", "abc"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(PdfBaseName(QString::fromUtf8(c.title)), QString::fromUtf8(c.base)) << c.title;
}

TEST(PdfName, LongTitlesAreCutAtWholeCharacters) {
    // 300 bytes: "ä" is two bytes, "€" three, "😀" four (a surrogate pair).
    for (const char* unit : {"x", "ä", "€", "😀"}) {
        QString title;
        // Measured in UTF-8 because the limit counts bytes; QString's own size counts UTF-16
        // units, one for "ä" and two for "😀".
        while (title.toUtf8().size() < 300)
            title += QString::fromUtf8(unit);
        const QByteArray base = PdfBaseName(title).toUtf8();
        const int unitBytes = int(qstrlen(unit));
        // The limit rounded down to whole characters: with a limit of 100, "€" would stop at 99
        // bytes, 33 characters.
        EXPECT_EQ(base.size(), MaxPdfBaseBytes - MaxPdfBaseBytes % unitBytes) << unit;
        EXPECT_TRUE(title.toUtf8().startsWith(base)) << unit;
        // Decoding a sequence cut in the middle would yield the replacement character.
        EXPECT_FALSE(QString::fromUtf8(base).contains(QChar::ReplacementCharacter)) << unit;
    }
}

// Attempts count from 0: the plain name first, then the job id, and from the third on the
// attempt's number too, so each try gives a new name.
TEST(PdfName, LaterAttemptsAddTheJobId) {
    EXPECT_EQ(PdfFileName(QStringLiteral("Brief"), 17, 0), QByteArray("Brief.pdf"));
    EXPECT_EQ(PdfFileName(QStringLiteral("Brief"), 17, 1), QByteArray("Brief-17.pdf"));
    EXPECT_EQ(PdfFileName(QStringLiteral("Brief"), 17, 2), QByteArray("Brief-17-2.pdf"));
    EXPECT_EQ(PdfFileName(QStringLiteral("Grüße"), 3, 0), QStringLiteral("Grüße.pdf").toUtf8());
}

TEST(JobOptions, ParsesTheQueuesOptionText) {
    const QHash<QString, QString> options = ParseJobOptions(QStringLiteral(
        "finishings=3 velmora-profile=ebook job-uuid=urn:uuid:1 "
        "title='zwei Worte' other=\"a b\" esc=a\\ b flag  empty= velmora-pdfa=false"));
    EXPECT_EQ(options.value(QStringLiteral("velmora-profile")), QStringLiteral("ebook"));
    EXPECT_EQ(options.value(QStringLiteral("title")), QStringLiteral("zwei Worte"));
    EXPECT_EQ(options.value(QStringLiteral("other")), QStringLiteral("a b"));
    EXPECT_EQ(options.value(QStringLiteral("esc")), QStringLiteral("a b"));
    EXPECT_EQ(options.value(QStringLiteral("flag")), QStringLiteral("true"));
    // value() returns an empty string for a missing key as well, so only contains() shows that
    // "empty=" was kept.
    EXPECT_TRUE(options.contains(QStringLiteral("empty")));
    EXPECT_EQ(options.value(QStringLiteral("velmora-pdfa")), QStringLiteral("false"));
}

TEST(JobOptions, ChoicesAndTheirBadValues) {
    // A key that is absent leaves its choice unset and is valid, while "velmora-profile=" with
    // nothing after it is an error.
    struct Case {
        const char* text;
        bool valid;
        int profile; // -1: none chosen
        int pdfa;    // -1: none chosen
    };
    const Case cases[] = {
        {"", true, -1, -1},
        {"velmora-profile=screen", true, 0, -1},
        {"velmora-profile=Prepress", true, 3, -1},
        {"velmora-profile=default velmora-pdfa=yes", true, 4, 1},
        {"velmora-pdfa", true, -1, 1},
        {"velmora-pdfa=off", true, -1, 0},
        {"velmora-profile=druck", false, -1, -1},
        {"velmora-profile=", false, -1, -1},
        {"velmora-pdfa=vielleicht", false, -1, -1},
    };
    for (const Case& c : cases) {
        // Fresh for each case, so that no choice or message carries over from the one before.
        TJobChoices choices;
        QString error;
        const bool valid =
            JobChoicesFrom(ParseJobOptions(QString::fromUtf8(c.text)), choices, error);
        EXPECT_EQ(valid, c.valid) << c.text;
        EXPECT_EQ(error.isEmpty(), c.valid) << c.text;
        // After a refusal only the message counts; the choices are not looked at.
        if (!valid)
            continue;
        EXPECT_EQ(choices.ProfileIndex.value_or(-1), c.profile) << c.text;
        // Folds the three states into one number: -1 unset, 0 off, 1 on.
        EXPECT_EQ(choices.PdfA ? int(*choices.PdfA) : -1, c.pdfa) << c.text;
    }
}

TEST(JobUser, OrdinaryAccountsAsLoginDefsSaysThem) {
    const TUidRange defaults = ParseLoginDefs("");
    EXPECT_EQ(defaults.Min, 1000u);
    EXPECT_EQ(defaults.Max, 60000u);
    // The commented-out 5 must not count, while tabs, indentation and a trailing remark must not
    // hide a value.
    const TUidRange set = ParseLoginDefs("# UID_MIN 5\nUID_MIN\t\t 2000\n  UID_MAX 3000 # rest\n");
    EXPECT_EQ(set.Min, 2000u);
    EXPECT_EQ(set.Max, 3000u);
    // Each unusable value falls back to its own default; -1 taken as an unsigned number would lift
    // the upper limit altogether.
    const TUidRange damaged = ParseLoginDefs("UID_MIN many\nUID_MAX -1\n");
    EXPECT_EQ(damaged.Min, 1000u);
    EXPECT_EQ(damaged.Max, 60000u);
}

TEST(JobUser, UnknownAndSystemAccountsAreRefused) {
    TJobAccount account;
    QString error;
    EXPECT_FALSE(ResolveJobAccount("velmora-no-such-user", TUidRange{}, account, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Unbekannter Benutzer"))) << error.toStdString();
    EXPECT_FALSE(ResolveJobAccount("", TUidRange{}, account, error));
    error.clear();
    EXPECT_FALSE(ResolveJobAccount("root", TUidRange{}, account, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Systemkonto"))) << error.toStdString();
    // Without this, the message left by "root" would satisfy the check for "nobody".
    error.clear();
    // "nobody" lies above UID_MAX.
    EXPECT_FALSE(ResolveJobAccount("nobody", TUidRange{}, account, error));
    EXPECT_TRUE(error.contains(QStringLiteral("Systemkonto"))) << error.toStdString();
}

} // namespace
