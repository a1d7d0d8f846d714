// The Ghostscript command line: pure argument building and the permission
// value. Security changes nothing in it: no password reaches Ghostscript.
#include "conversion/GsArguments.h"
#include "support/Secrets.h"

#include <gtest/gtest.h>

#include <QDir>

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

// The value is a signed 32-bit mask: -4 allows everything, and each restriction clears bits of its
// own, so the differences add up. No printing takes 4 away, no extraction 528 (512 + 16), no
// editing 1032 (1024 + 8), no filling 288 (256 + 32). All four together give -4 - 4 - 528 - 1032 -
// 288 = -1856.
TEST(PermissionValue, EveryRestrictionOfTheWindow) {
    struct Case {
        TRestrictions r;
        qint32 expected;
    };
    // Low-quality printing clears 2048, giving -2052. Beside NoPrint it clears nothing more, so
    // the last case stays at -8 and does not become -2056.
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

// The position in the list is the contract here: an item index selects the profile, so reordering
// PdfProfiles would change what an index means.
TEST(PdfProfiles, NamesByItemIndex) {
    const QStringList expected{"screen", "ebook", "printer", "prepress", "default"};
    // An ASSERT, because the loop below walks five fixed indexes and means nothing for a list of
    // another length.
    ASSERT_EQ(PdfProfiles.size(), 5u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(PdfProfileFor(i), expected[i]);
    // One below and one past the valid range 0 to 4: both fall back to "default" and neither reads
    // outside the list.
    EXPECT_EQ(PdfProfileFor(-1), S("default"));
    EXPECT_EQ(PdfProfileFor(5), S("default"));
}

TEST(KeyLengths, ByItemIndexAndBack) {
    // Indexes 0 to 2 are the real items. 3, -1 and 1000 lie outside and must give 128, the middle
    // item, not the nearest end.
    const std::pair<int, const char*> cases[] = {{0, "40"},  {1, "128"},  {2, "256"},
                                                 {3, "128"}, {-1, "128"}, {1000, "128"}};
    for (const auto& [index, bits] : cases)
        EXPECT_EQ(KeyLengthFor(index), S(bits)) << index;
    // Only the real items survive the round trip; an index such as 3 becomes "128" and comes back
    // as 1.
    for (int index : {0, 1, 2})
        EXPECT_EQ(KeyLengthIndex(KeyLengthFor(index)), index);
    // A length that is no item gets index 1, that of "128", so both directions share one fallback.
    EXPECT_EQ(KeyLengthIndex(S("64")), 1);
}

// The PDF keeps the source's base name and changes only folder and extension. The extension is
// looked for in the file name alone, which is why "/ps.d/README" gives "README.pdf" in the
// destination.
TEST(OutputPath, NameDestinationAndDelimiter) {
    struct Case {
        const char* psFile;
        const char* destDir;
        const char* expected;
    };
    const Case cases[] = {
        {"/ps/a.ps", "/pdf", "/pdf/a.pdf"},
        {"/ps/a.ps", "/pdf/", "/pdf/a.pdf"},                // no second delimiter
        {"/ps/report.v2.ps", "/pdf", "/pdf/report.v2.pdf"}, // only the last extension goes
        {"/ps/README", "/pdf", "/pdf/README.pdf"},          // no extension: appended
        {"/ps.d/README", "/pdf", "/pdf/README.pdf"},        // a dot in a folder does not count
        {"/my ps/a b.ps", "/my pdf", "/my pdf/a b.pdf"},
        {"/ps/a.ps", "", "/ps/a.pdf"},              // empty destination: beside the source
        {"/ps/50%.ps", "/out%d", "/out%d/50%.pdf"}, // doubling happens in the switch only
    };
    for (const Case& c : cases)
        EXPECT_EQ(OutputPath(S(c.psFile), S(c.destDir)), S(c.expected)) << c.psFile;
}

TEST(OutputPath, RelativePathsFollowTheCurrentFolder) {
    const QString cwd = QDir::currentPath();
    // Ghostscript takes an argument that begins with "-" for a switch and one with "@" for a file
    // of further arguments. The absolute path puts a "/" in front, so both names stay plain input
    // files.
    EXPECT_EQ(InputPath(S("-x.ps")), cwd + S("/-x.ps"));
    EXPECT_EQ(InputPath(S("@list")), cwd + S("/@list"));
    // With an empty destination the PDF goes beside the source, so the relative source folder
    // "sub" is what gets resolved; in the next line it is the relative destination.
    EXPECT_EQ(OutputPath(S("sub/a.ps"), S("")), cwd + S("/sub/a.pdf"));
    EXPECT_EQ(OutputPath(S("/ps/a.ps"), S("out")), cwd + S("/out/a.pdf"));
    EXPECT_EQ(GsExecutable(S("gs dir")), cwd + S("/gs dir/bin/gs"));
    EXPECT_EQ(GsWorkDir(S("/usr")), S("/usr"));
}

// The switches each command line begins with, in the order the tests compare. Callers append the
// optional switches, the output and the input after them, and take out -dBATCH where they check
// GsFixedSwitches.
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
        // The third argument is the path of a prologue program. This job asks for neither PDF/A
        // nor EPS cropping, so the path must not turn up in the result.
        EXPECT_EQ(GsArguments(job, S("/tmp/x/.a b.1.pdf"), S("/unused")), expected);
    }
    EXPECT_EQ(GsExecutable(S("/opt/gs 10")), S("/opt/gs 10/bin/gs"));
}

TEST(GsArguments, PercentInTheOutputNameIsDoubled) {
    TGsJob job;
    job.GsDir = S("/usr");
    job.PsFile = S("/ps/a.ps");
    job.Profile = S("printer");
    // Ghostscript reads "%d" in an output name as a page number, so each "%" has to be doubled to
    // stand for itself. The three in this name become six; the "|" passes through unchanged.
    const QStringList args = GsArguments(job, S("/out%d/|50%%.pdf"), QString());
    // The input file is the last argument and the output switch comes right before it.
    EXPECT_EQ(args[args.size() - 2], S("-sOutputFile=/out%%d/|50%%%%.pdf"));
}

TEST(GsArguments, SecurityChangesNoSwitch) {
    struct Case {
        const char* password;
        bool noLimit;
        bool encrypt;
        const char* keyLength;
        qint32 permissions;
        bool security; // the PDF gets security (from libqpdf)
    };
    // Security depends on a password being there and NoLimit being off. Encrypt does not decide
    // it: the first case has it off and still gets security.
    const Case cases[] = {
        {"secret", false, false, "128", -1856, true},
        {"secret", false, true, "40", -4, true},
        {"a \"b", false, true, "128", -8, true},
        {"secret", false, true, "256", -8, true},
        {"secret", false, false, "256", -1856, true},
        {"secret", true, true, "128", -8, false}, // cbNoLimit
        {"", false, true, "128", -8, false},      // no password
    };
    for (const Case& c : cases) {
        TGsJob job{.GsDir = S("/usr"),
                   .PsFile = S("/ps/a.ps"),
                   .DestDir = S("/pdf"),
                   .Profile = S("ebook"),
                   .KeyLength = S(c.keyLength),
                   .Password = SecretOf(S(c.password)),
                   .Permissions = c.permissions,
                   .NoLimit = c.noLimit,
                   .Encrypt = c.encrypt};
        EXPECT_EQ(HasSecurity(job), c.security) << c.password << " " << c.keyLength;
        // Always the PDF device from the start, for the worker as for one
        // child per file.
        QStringList expected = fixedHead(S("/usr"), S("ebook"));
        QStringList fixed = expected;
        // -dBATCH makes Ghostscript exit after the files on its command line, which a worker that
        // goes on to further files cannot use. It is the one difference between the two lists.
        fixed.removeOne(S("-dBATCH"));
        EXPECT_EQ(GsFixedSwitches(job), fixed) << c.keyLength;
        expected << S("-sOutputFile=/pdf/.a.pdf") << S("/ps/a.ps");
        const QStringList args = GsArguments(job, S("/pdf/.a.pdf"), S("/private/unused"));
        // The same expected list for all cases: password, key length and permissions vary, the
        // arguments do not.
        EXPECT_EQ(args, expected) << c.password;
    }
}

TEST(GsArguments, PdfAEpsCropAndNoAutoRotateAddTheirSwitches) {
    struct Case {
        TPdfOptions options;
        QStringList switches; // after the fixed ones
        bool prologue;        // the program file runs before the input
    };
    // Named once because the profile appears in both the job and the expected read permit; the two
    // have to be the same path.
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
        TGsJob job{.GsDir = S("/usr"),
                   .PsFile = S("/ps/a.ps"),
                   .DestDir = S("/pdf"),
                   .Profile = S("ebook"),
                   .KeyLength = S("128"),
                   .Password = nullptr,
                   .Options = c.options};
        // The order is part of the check: fixed switches, then PDF/A, EPS cropping and rotation.
        // The last case sets all three options to pin it.
        QStringList expected = fixedHead(S("/usr"), S("ebook")) + c.switches;
        QStringList fixed = expected;
        fixed.removeOne(S("-dBATCH"));
        EXPECT_EQ(GsFixedSwitches(job), fixed);
        expected << S("-sOutputFile=/pdf/.a.pdf");
        // Ghostscript runs its files in the order given, so the prologue has to stand before the
        // input to have an effect on it.
        if (c.prologue)
            expected << S("/private/prologue.ps");
        expected << S("/ps/a.ps");
        EXPECT_EQ(GsArguments(job, S("/pdf/.a.pdf"), S("/private/prologue.ps")), expected);
    }
}

// Grey output and a paper size are Ghostscript's; linearization is
// libqpdf's and changes no switch. A paper name outside the list never
// reaches Ghostscript.
TEST(GsArguments, GrayAndPaperAddTheirSwitchesLinearizeNone) {
    struct Case {
        TPdfOptions options;
        const char* paper;    // -sPAPERSIZE
        QStringList switches; // after the fixed ones
    };
    const QString Icc = S("/usr/share/color/icc/ghostscript/srgb.icc");
    const QStringList Gray{S("-sColorConversionStrategy=Gray"),
                           S("-dProcessColorModel=/DeviceGray")};
    // A chosen paper fixes the medium and scales the pages onto it. That is why choosing "a4"
    // differs from choosing nothing, though -sPAPERSIZE is a4 both times.
    const QStringList Fit{S("-dFIXEDMEDIA"), S("-dPSFitPage")};
    // An unlisted name is dropped whole: "a4 -dNOSAFER" is not cut down to "a4", so it gets the
    // default size without the fitting switches. In the last case the paper's switches come first,
    // then PDF/A's, then grey's.
    const Case cases[] = {
        {{.Linearize = true}, "a4", {}},
        {{.Gray = true}, "a4", Gray},
        {{.Paper = S("a4")}, "a4", Fit},
        {{.Paper = S("a3")}, "a3", Fit},
        {{.Paper = S("A5")}, "a5", Fit},
        {{.Paper = S("Letter")}, "letter", Fit},
        {{.Paper = S("legal")}, "legal", Fit},
        {{.Paper = S("a4 -dNOSAFER")}, "a4", {}},
        {{.Paper = S("b5")}, "a4", {}},
        // PDF/A's RGB strategy gives way to grey.
        {{.PdfA = true, .Gray = true, .Linearize = true, .Paper = S("letter"), .SrgbProfile = Icc},
         "letter",
         Fit +
             QStringList{S("-dPDFA=2"), S("-dPDFACompatibilityPolicy=2"),
                         S("--permit-file-read=") + Icc} +
             Gray},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.Paper.toStdString() + (c.options.Gray ? " gray" : ""));
        TGsJob job{.GsDir = S("/usr"),
                   .PsFile = S("/ps/a.ps"),
                   .DestDir = S("/pdf"),
                   .Profile = S("ebook"),
                   .KeyLength = S("128"),
                   .Password = nullptr,
                   .Options = c.options};
        QStringList fixed = fixedHead(S("/usr"), S("ebook"));
        fixed.removeOne(S("-dBATCH"));
        // Replaced in place and not appended, so the size must keep its position in the list and
        // the default a4 must be gone.
        fixed.replace(fixed.indexOf(S("-sPAPERSIZE#a4")), S("-sPAPERSIZE#") + S(c.paper));
        EXPECT_EQ(GsFixedSwitches(job), fixed + c.switches);
    }
    // Case is ignored and the listed lower-case spelling comes back. Otherwise the match is exact:
    // a trailing blank is enough to give the empty string, which stands for no paper.
    EXPECT_EQ(PaperSizeNamed(S("LEGAL")), S("legal"));
    EXPECT_EQ(PaperSizeNamed(S("")), S(""));
    EXPECT_EQ(PaperSizeNamed(S("a4 ")), S(""));
}

} // namespace
