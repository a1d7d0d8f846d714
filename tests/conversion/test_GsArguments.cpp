// The Ghostscript command line: pure argument building, the permission value,
// and the argument-file form of the password switches, the latter checked
// against the real Ghostscript parser.
#include "conversion/GsArguments.h"

#include "support/FakeGs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TEST(PermissionValue, EveryRestrictionOfTheWindow) {
    struct Case {
        TRestrictions r;
        qint32 expected;
    };
    const Case cases[] = {
        {{}, -4},
        {{.NoPrint = true}, -8},
        {{.LowPrint = true}, -2052},
        {{.NoExtract = true}, -532},
        {{.NoEdit = true}, -1036},
        {{.NoFill = true}, -292},
        {{.NoPrint = true, .NoExtract = true, .NoEdit = true, .NoFill = true}, -1856},
        // No printing wins over low-quality printing.
        {{.NoPrint = true, .LowPrint = true}, -8},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PermissionValue(c.r), c.expected);
}

TEST(PdfProfiles, NamesByItemIndex) {
    const QStringList expected{"screen", "ebook", "printer", "prepress", "default"};
    ASSERT_EQ(PdfProfiles.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PdfProfileFor(i), expected[i]);
    EXPECT_EQ(PdfProfileFor(-1), S("default"));
    EXPECT_EQ(PdfProfileFor(5), S("default"));
}

TEST(KeyLengths, ByItemIndexAndBack) {
    const std::pair<int, const char*> cases[] = {{0, "40"},  {1, "128"}, {2, "256"},
                                                 {3, "128"}, {-1, "128"}, {1000, "128"}};
    for (const auto& [index, bits] : cases)
        EXPECT_EQ(KeyLengthFor(index), S(bits)) << index;
    for (int index : {0, 1, 2})
        EXPECT_EQ(KeyLengthIndex(KeyLengthFor(index)), index);
    EXPECT_EQ(KeyLengthIndex(S("64")), 1);
}

TEST(OutputPath, NameDestinationAndDelimiter) {
    struct Case {
        const char* psFile;
        const char* destDir;
        const char* expected;
    };
    const Case cases[] = {
        {"/ps/a.ps", "/pdf", "/pdf/a.pdf"},
        {"/ps/a.ps", "/pdf/", "/pdf/a.pdf"},            // no second delimiter
        {"/ps/report.v2.ps", "/pdf", "/pdf/report.v2.pdf"}, // only the last extension goes
        {"/ps/README", "/pdf", "/pdf/README.pdf"},       // no extension: appended
        {"/ps.d/README", "/pdf", "/pdf/README.pdf"},     // a dot in a folder does not count
        {"/my ps/a b.ps", "/my pdf", "/my pdf/a b.pdf"},
        {"/ps/a.ps", "", "/ps/a.pdf"},                   // empty destination: beside the source
        {"/ps/50%.ps", "/out%d", "/out%d/50%.pdf"},      // doubling happens in the switch only
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputPath(S(c.psFile), S(c.destDir)), S(c.expected)) << c.psFile;
}

TEST(OutputPath, RelativePathsFollowTheCurrentFolder) {
    const QString cwd = QDir::currentPath();
    EXPECT_EQ(InputPath(S("-x.ps")), cwd + S("/-x.ps"));
    EXPECT_EQ(InputPath(S("@list")), cwd + S("/@list"));
    EXPECT_EQ(OutputPath(S("sub/a.ps"), S("")), cwd + S("/sub/a.pdf"));
    EXPECT_EQ(OutputPath(S("/ps/a.ps"), S("out")), cwd + S("/out/a.pdf"));
    EXPECT_EQ(GsExecutable(S("gs dir")), cwd + S("/gs dir/bin/gs"));
    EXPECT_EQ(GsWorkDir(S("/usr")), S("/usr"));
}

QStringList fixedHead(const QString& gsDir, const QString& profile) {
    return {S("-q"),
            S("-dBATCH"),
            S("-dNOPAUSE"),
            S("-P-"),
            S("-I") + gsDir + S("/lib"),
            S("-sDEVICE#pdfwrite"),
            S("-sPAPERSIZE#a4"),
            S("-dCompatibilityLevel#1.4"),
            S("-dPDFSETTINGS#/") + profile};
}

TEST(GsArguments, WithoutSecurityEveryProfile) {
    for (const QLatin1String profile : PdfProfiles) {
        TGsJob job;
        job.GsDir = S("/opt/gs 10");
        job.PsFile = S("/my ps/a b.ps");
        job.Profile = profile;
        QStringList expected = fixedHead(S("/opt/gs 10"), profile);
        // Blanks need no quotes: each switch is one argv entry.
        expected << S("-sOutputFile=/tmp/x/.a b.1.pdf") << S("/my ps/a b.ps");
        EXPECT_EQ(GsArguments(job, S("/tmp/x/.a b.1.pdf"), S("/unused")), expected);
    }
    EXPECT_EQ(GsExecutable(S("/opt/gs 10")), S("/opt/gs 10/bin/gs"));
}

TEST(GsArguments, PercentInTheOutputNameIsDoubled) {
    TGsJob job;
    job.GsDir = S("/usr");
    job.PsFile = S("/ps/a.ps");
    job.Profile = S("printer");
    const QStringList args = GsArguments(job, S("/out%d/|50%%.pdf"), QString());
    EXPECT_EQ(args[args.size() - 2], S("-sOutputFile=/out%%d/|50%%%%.pdf"));
}

TEST(GsArguments, SecuritySwitches) {
    struct Case {
        const char* password;
        bool noLimit;
        bool encrypt;
        const char* keyLength;
        qint32 permissions;
        bool security;   // the PDF gets security
        bool gsEncrypts; // Ghostscript gets the security switches
        QStringList passwordSwitches;
    };
    const Case cases[] = {
        {"secret", false, false, "128", -1856, true, true, {S("-sOwnerPassword=secret")}},
        {"secret", false, true, "40", -4, true, true,
         {S("-sOwnerPassword=secret"), S("-sUserPassword=secret")}},
        {"a \"b", false, true, "128", -8, true, true,
         {S("-sOwnerPassword=a \"b"), S("-sUserPassword=a \"b")}},
        {"secret", true, true, "128", -8, false, false, {}}, // cbNoLimit: none at all
        {"", false, true, "128", -8, false, false, {}},  // no password: none either
        // AES-256: Ghostscript writes the PDF plain, libqpdf encrypts it.
        {"secret", false, true, "256", -8, true, false, {}},
        {"secret", false, false, "256", -1856, true, false, {}},
        {"secret", true, false, "256", -8, false, false, {}},
    };
    for (const Case& c : cases) {
        TGsJob job{.GsDir = S("/usr"),
                   .PsFile = S("/ps/a.ps"),
                   .DestDir = S("/pdf"),
                   .Profile = S("ebook"),
                   .KeyLength = S(c.keyLength),
                   .Password = S(c.password),
                   .Permissions = c.permissions,
                   .NoLimit = c.noLimit,
                   .Encrypt = c.encrypt};
        EXPECT_EQ(HasSecurity(job), c.security);
        EXPECT_EQ(GsEncrypts(job), c.gsEncrypts);
        EXPECT_EQ(PasswordSwitches(job), c.passwordSwitches);
        QStringList expected = fixedHead(S("/usr"), S("ebook"));
        // An encrypting run starts without a device: the device program makes it.
        if (c.gsEncrypts)
            expected.replace(expected.indexOf(S("-sDEVICE#pdfwrite")), S("-dNODISPLAY"));
        // The resident engine's worker starts with the same switches.
        QStringList fixed = expected;
        fixed.removeOne(S("-dBATCH"));
        EXPECT_EQ(GsFixedSwitches(job), fixed) << c.keyLength;
        expected << S("-sOutputFile=/pdf/.a.pdf");
        if (c.gsEncrypts)
            expected << S("/private/pw");
        expected << S("/ps/a.ps");
        const QStringList args = GsArguments(job, S("/pdf/.a.pdf"), S("/private/pw"));
        EXPECT_EQ(args, expected) << c.password;
        // The password itself never appears in the argument list.
        if (!QString(S(c.password)).isEmpty()) {
            for (const QString& arg : args)
                EXPECT_FALSE(arg.contains(S(c.password))) << arg.toStdString();
        }
    }
}

TEST(GsArguments, PdfAEpsCropAndNoAutoRotateAddTheirSwitches) {
    struct Case {
        TPdfOptions options;
        QStringList switches; // after the fixed ones
        bool prologue;        // the program file runs before the input
    };
    const QString Icc = S("/usr/share/color/icc/ghostscript/srgb.icc");
    const Case cases[] = {
        {{}, {}, false},
        {{.PdfA = true, .SrgbProfile = Icc},
         {S("-dPDFA=2"), S("-dPDFACompatibilityPolicy=2"), S("-sColorConversionStrategy=RGB"),
          S("--permit-file-read=") + Icc},
         true},
        {{.EpsCrop = true}, {S("-dEPSCrop")}, true},
        {{.NoAutoRotate = true}, {S("-dAutoRotatePages=/None")}, false},
        {{.PdfA = true, .EpsCrop = true, .NoAutoRotate = true, .SrgbProfile = Icc},
         {S("-dPDFA=2"), S("-dPDFACompatibilityPolicy=2"), S("-sColorConversionStrategy=RGB"),
          S("--permit-file-read=") + Icc, S("-dEPSCrop"), S("-dAutoRotatePages=/None")},
         true},
    };
    for (const Case& c : cases) {
        TGsJob job{.GsDir = S("/usr"), .PsFile = S("/ps/a.ps"), .DestDir = S("/pdf"),
                   .Profile = S("ebook"), .KeyLength = S("128"), .Password = QString(),
                   .Options = c.options};
        QStringList expected = fixedHead(S("/usr"), S("ebook")) + c.switches;
        QStringList fixed = expected;
        fixed.removeOne(S("-dBATCH"));
        EXPECT_EQ(GsFixedSwitches(job), fixed);
        expected << S("-sOutputFile=/pdf/.a.pdf");
        if (c.prologue)
            expected << S("/private/prologue.ps");
        expected << S("/ps/a.ps");
        EXPECT_EQ(GsArguments(job, S("/pdf/.a.pdf"), S("/private/prologue.ps")), expected);
    }
}

TEST(ArgumentFile, RefusesWhatTheParserCannotCarry) {
    const QString cases[] = {
        S("-sOwnerPassword=a") + QChar(0) + S("b"),
        S("-sOwnerPassword=a\\\nb"),
        S("-sOwnerPassword=a\\\rb"),
        S("-sOwnerPassword=a b\\"),
        S("-sOwnerPassword=a") + QChar(0xD800) + S("b"),
    };
    for (const QString& c : cases) {
        const TArgumentFile file = EncodeArgumentFile({c});
        EXPECT_FALSE(file.Error.isEmpty()) << c.toStdString();
        EXPECT_TRUE(file.Content.isEmpty());
    }
}

// The bytes Ghostscript sees for -sProbe when it reads the encoded file.
QByteArray valueSeenByGs(const QString& value, QString* error) {
    QTemporaryDir dir;
    const TArgumentFile encoded = EncodeArgumentFile({S("-sProbe=") + value});
    *error = encoded.Error;
    if (!encoded.Error.isEmpty())
        return {};
    QFile file(dir.filePath(S("args")));
    if (!file.open(QIODevice::WriteOnly) || file.write(encoded.Content) != encoded.Content.size())
        return {};
    file.close();
    int exitCode = -1;
    const QByteArray hex = velmora::test::runTool(
        S("/usr/bin/gs"), {S("-q"), S("-dNODISPLAY"), S("-dBATCH"), S("-dNOPAUSE"),
                           S("@") + file.fileName(), S("-c"),
                           S("(<) print Probe { 16#100 add 16 3 string cvrs 1 2 getinterval "
                             "print } forall (>) print")},
        &exitCode);
    EXPECT_EQ(exitCode, 0) << hex.toStdString();
    return QByteArray::fromHex(hex.trimmed().mid(1).chopped(1));
}

TEST(ArgumentFile, RealGhostscriptReadsEveryPasswordUnchanged) {
    const char* passwords[] = {
        "plain", "with blank", "double\"quote", "\"leading", "trailing\"", "back\\slash",
        "trailing\\", "\\\"", "a\\\\\"b", "hash#", "per%cent", "equals=sign", "Grüße ñ €",
        " blank at both ends ", "tab\there", "line\nbreak", "cr\rhere", "quote\" then blank",
        "-sOther#x", "@file", "a\"\"b", "all: \"\\ #%=ä",
    };
    for (const char* password : passwords) {
        QString error;
        const QByteArray seen = valueSeenByGs(S(password), &error);
        EXPECT_TRUE(error.isEmpty()) << password << ": " << error.toStdString();
        EXPECT_EQ(seen, QByteArray(password)) << password;
    }
}

TEST(ArgumentFile, SeveralSwitchesOneLineEach) {
    const TArgumentFile file =
        EncodeArgumentFile({S("-sOwnerPassword=a b"), S("-sUserPassword=a\\")});
    EXPECT_EQ(file.Content, QByteArray("\"-sOwnerPassword=a b\"\n-sUserPassword=a\\ \n"));
}

} // namespace
