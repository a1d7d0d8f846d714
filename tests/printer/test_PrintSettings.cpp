// What a print job is converted with: the user's settings file read as
// velmora-cli --settings reads it, the job's choices over it, and the PDF
// folder it names.
#include "printer/PrintSettings.h"
#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"
#include "support/TestSupport.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace velmora::test;

// GoogleTest finds this overload by argument-dependent lookup, which searches the namespace of
// QString. It therefore stands in the global namespace and not in the unnamed one below. Failed
// comparisons then show the text in quotes as UTF-8.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

// Gives a password in the form the settings file stores, so that a test can join it directly
// behind "Password=". The tests build it at run time instead of holding a stored form as a
// literal.
QByteArray storedPassword(const char* Password) {
    return EncryptStoredPassword(TSecret(Password)).toUtf8();
}

struct Read {
    bool ok = false;
    TPrintSettings settings;
    QString error;
};

// A null Text and an empty one differ here. Null leaves no file at all, while QByteArray("")
// creates a file without content. The old file goes first, so nothing from an earlier call of the
// same run shows through.
Read readSettings(const QByteArray& Text, const TJobChoices& Choices = {}) {
    const QString file = QDir::currentPath() + QStringLiteral("/velmora.ini");
    QFile::remove(file);
    if (!Text.isNull())
        writeFileBytes(file, Text);
    Read r;
    r.ok = ReadPrintSettings(file, QStringLiteral("/home/anna"), Choices, r.settings, r.error);
    return r;
}

// A leading "~" stands for the home folder just when it is alone or followed by a slash.
// "~/Ablage/PDF" becomes /home/anna/Ablage/PDF, but "~anna/x" counts as a relative name and lands
// below the home as /home/anna/~anna/x. An absolute path is taken unchanged.
TEST(PrintSettings, PdfDirIsTakenBelowTheHome) {
    const struct {
        const char* value;
        const char* dir;
    } cases[] = {
        {nullptr, "/home/anna/PDF"},
        {"", "/home/anna/PDF"},
        {"  ", "/home/anna/PDF"},
        {"/srv/pdf", "/srv/pdf"},
        {"~", "/home/anna"},
        {"~/Ablage/PDF", "/home/anna/Ablage/PDF"},
        {"Ablage", "/home/anna/Ablage"},
        {"~anna/x", "/home/anna/~anna/x"},
    };
    for (const auto& c : cases) {
        // A null value gives an existing file without a pdfdir key, not a missing file, because
        // QByteArray("") is not null.
        const QByteArray text =
            c.value ? QByteArray("[printer]\npdfdir=") + c.value + '\n' : QByteArray("");
        const Read r = readSettings(text);
        ASSERT_TRUE(r.ok) << r.error.toStdString();
        EXPECT_EQ(r.settings.PdfDir, QLatin1String(c.dir)) << (c.value ? c.value : "(none)");
    }
}

TEST(PrintSettings, ProtectionFollowsTheStoredChoices) {
    const QByteArray password = storedPassword("geheim");
    // No file: defaults, no protection, the first profile, one Ghostscript.
    const Read none = readSettings(QByteArray());
    ASSERT_TRUE(none.ok);
    EXPECT_TRUE(none.settings.Run.NoLimit);
    EXPECT_EQ(none.settings.Run.Profile, QStringLiteral("screen"));
    EXPECT_EQ(none.settings.Run.Engine, TGsEngineKind::Process);

    // The stored numbers are turned into the words and flags of the run: Keylength=2 gives "256",
    // Settings=3 gives "prepress", and Permissions=17 must equal a TRestrictions with just its
    // fourth flag set. Protection needs both a restriction and a readable password, as the two
    // checks at the end show.
    const Read secured = readSettings(
        "[Config]\nKeylength=2\nPermissions=17\nPassword=" + password + "\nSettings=3\n");
    ASSERT_TRUE(secured.ok) << secured.error.toStdString();
    EXPECT_FALSE(secured.settings.Run.NoLimit);
    EXPECT_TRUE(secured.settings.Run.Encrypt);
    EXPECT_EQ(secured.settings.Run.KeyLength, QStringLiteral("256"));
    EXPECT_EQ(secured.settings.Run.Profile, QStringLiteral("prepress"));
    EXPECT_EQ(secured.settings.Run.Permissions,
              PermissionValue(TRestrictions{false, false, false, true, false}));

    // "keine Einschränkungen" beside a password: no protection.
    EXPECT_TRUE(
        readSettings("[Config]\nPermissions=0\nPassword=" + password + '\n').settings.Run.NoLimit);
    // Restrictions without a password cannot protect anything.
    EXPECT_TRUE(readSettings("[Config]\nPermissions=16\n").settings.Run.NoLimit);
}

// With a password present, a setting that cannot be honoured must stop the job instead of printing
// it unprotected. The reason is a part of the message that names the cause, so a change of the
// message texts has to keep these words.
TEST(PrintSettings, JobsThatWouldGoWithoutTheChosenProtectionAreRefused) {
    const QByteArray password = storedPassword("geheim");
    const struct {
        QByteArray text;
        const char* reason;
    } cases[] = {
        {"[Config]\nPermissions=viele\nPassword=" + password + '\n', "Permissions"},
        {"[Config]\nPermissions=16\nPassword=kaputt\n", "Passwort"},
        {"[Config]\nPdfA=1\nPermissions=16\nPassword=" + password + '\n', "PDF/A"},
        // RC4 cannot carry characters outside PDFDocEncoding.
        {"[Config]\nKeylength=1\nPermissions=16\nPassword=" + storedPassword("\xe2\x98\x83") + '\n',
         ""},
    };
    for (const auto& c : cases) {
        const Read r = readSettings(c.text);
        EXPECT_FALSE(r.ok) << c.text.constData();
        EXPECT_TRUE(r.error.contains(QLatin1String(c.reason))) << r.error.toStdString();
    }
    // A damaged value without any password protects nothing either way.
    EXPECT_TRUE(readSettings("[Config]\nPermissions=viele\n").ok);
}

// An explicit false in the choices has to beat PdfA=1 in the file, so an unset choice must stay
// distinguishable from false. ProfileIndex 2 replaces the stored 0 and selects "printer".
TEST(PrintSettings, JobChoicesWinOverTheFile) {
    TJobChoices choices;
    choices.ProfileIndex = 2;
    choices.PdfA = true;
    const Read r = readSettings("[Config]\nSettings=0\nPdfA=0\n", choices);
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    EXPECT_EQ(r.settings.Run.Profile, QStringLiteral("printer"));
    EXPECT_TRUE(r.settings.Run.PdfOptions.PdfA);
    choices.PdfA = false;
    EXPECT_FALSE(readSettings("[Config]\nPdfA=1\n", choices).settings.Run.PdfOptions.PdfA);
}

TEST(PrintSettings, ThePdfOptionsOfTheFileApply) {
    // AutoRotate is stored the positive way round and arrives inverted, so 0 sets NoAutoRotate.
    // The paper name is matched without regard to case and handed on in lower case.
    const Read r =
        readSettings("[Config]\nGray=1\nLinearize=1\nPaper=A5\nEpsCrop=1\nAutoRotate=0\n");
    ASSERT_TRUE(r.ok) << r.error.toStdString();
    const TPdfOptions& o = r.settings.Run.PdfOptions;
    EXPECT_TRUE(o.Gray);
    EXPECT_TRUE(o.Linearize);
    EXPECT_EQ(o.Paper, QStringLiteral("a5"));
    EXPECT_TRUE(o.EpsCrop);
    EXPECT_TRUE(o.NoAutoRotate);
    // An unknown paper name leaves the paper unset; it does not become the name of a format.
    EXPECT_EQ(readSettings("[Config]\nPaper=Serviette\n").settings.Run.PdfOptions.Paper, QString());
}

} // namespace
