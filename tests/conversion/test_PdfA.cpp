// PDF/A-2b with the real Ghostscript in both engines, looked at with pikepdf
// instead of the program's own check; a PDF/A job with a password refused;
// PDFs that lack one of the marks (written by a stand-in for Ghostscript)
// failing their file and keeping the PDF that was there; and the pieces: the
// profile found in a Ghostscript folder, the path as a PostScript string,
// the definition file made only where nothing is.
#include "conversion/GsConversion.h"
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfA.h"
#include "conversion/PrivateFolder.h"

#include "common/NativePath.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/PdfAProbe.h"
#include "support/PsCorpus.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

// Decodes as UTF-8, which the umlauts in the expected German messages need.
QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// The names of the corpus that Ghostscript converts without a word.
const char* const Clean[] = {"doc0.ps", "doc1.ps", "doc3.ps", "Bericht (Entwurf) 100%.ps",
                             "bild.eps"};

// Gives each test a fresh folder with the PostScript sources in Src and, through dest, output
// folders beside it. SetUp uses ASSERT, and a fatal failure there makes GoogleTest skip the test
// body, so a test can rely on both members being ready.
class PdfA : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/pdfa-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        for (const CorpusFile& F : corpus()) {
            // The corpus files not named in Clean are left out, because the tests below expect a
            // conversion without any error or output message.
            if (std::find(std::begin(Clean), std::end(Clean), F.name) == std::end(Clean))
                continue;
            ASSERT_TRUE(writeFileBytes(Src + u'/' + DecodePath(F.name), F.content));
        }
    }
    // The reset is a static call, so the cancel state belongs to the process and not to one
    // engine. It is cleared here so that it can't carry over into the next test.
    void TearDown() override { TGsProcess::ResetCancel(); }

    // Creates the folder as well as naming it, so a test can put an old PDF there before any
    // engine runs.
    QString dest(const QString& Name) const {
        const QString D = Base->filePath(Name);
        QDir().mkpath(D);
        return D;
    }
    TGsJob job(const QString& Name, const QString& Dest, const QString& GsDir = S("/usr")) const {
        TGsJob J{GsDir, Src + u'/' + Name, Dest, S("printer"), S("128"), nullptr, -4, false, false,
                 60000};
        J.Options.PdfA = true;
        return J;
    }
    // Cuts at the last dot, so "Bericht (Entwurf) 100%.ps" becomes "Bericht (Entwurf) 100%.pdf".
    // With an empty Dest the result still starts with a slash.
    static QString pdfOf(const QString& Dest, const QString& Name) {
        return Dest + u'/' + Name.left(Name.lastIndexOf(u'.')) + S(".pdf");
    }
    // Hidden entries are included so that a leftover temporary file or private folder shows up
    // when a test compares the whole listing.
    static QStringList entries(const QString& Dir) {
        return QDir(Dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Owns the folder on disk: QTemporaryDir removes it with its contents when the fixture is
    // destroyed. Src is a path inside it.
    std::unique_ptr<QTemporaryDir> Base;
    QString Src;
};

// Converts the same five files with one engine object per kind, then lets pdfaProbe judge the
// results. A last conversion without PDF/A is the counter-check: if the probe accepted that one
// too, its "ok" for the others would mean nothing.
TEST_F(PdfA, BothEnginesWritePdfAThatAnIndependentLookAccepts) {
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        const bool Resident = Kind == TGsEngineKind::Resident;
        SCOPED_TRACE(Resident ? "resident" : "process");
        const QString D = dest(Resident ? S("resident") : S("process"));
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        // Collects the paths in the order of conversion. The probe gives one answer per path, so
        // the comparison with a list of "ok" of the same length also catches a missing answer.
        QStringList Pdfs;
        for (const char* Name : Clean) {
            EXPECT_TRUE(Engine->ConvertFile(job(S(Name), D))) << Name;
            Pdfs << pdfOf(D, S(Name));
        }
        EXPECT_TRUE(Report.errors.isEmpty()) << Report.errors.join(u'\n').toStdString();
        EXPECT_TRUE(Report.outputs.isEmpty()) << Report.outputs.join(u'\n').toStdString();
        EXPECT_EQ(pdfaProbe(Pdfs), QStringList(Pdfs.size(), S("ok")));
        if (Resident) {
            // The worker made them: the output intent is in every file, not
            // only in the worker's first. The EPS image leaves global memory
            // changed and so gets a fresh worker and one child of its own.
            const auto* R = dynamic_cast<const TResidentEngine*>(Engine.get());
            ASSERT_NE(R, nullptr);
            // With five files this asks for at least four conversions by a worker, which leaves
            // room for one file that is handed on.
            EXPECT_GE(R->ResidentConversions(), int(std::size(Clean)) - 1);
            EXPECT_LE(R->WorkersStarted(), 2);
        } else {
            // The definition went with the private folder.
            QStringList Pdf;
            // pdfOf with an empty folder gives "/doc0.pdf", and mid(1) drops the slash to leave
            // the bare name that entries returns.
            for (const char* Name : Clean)
                Pdf << pdfOf(S(""), S(Name)).mid(1);
            Pdf.sort();
            // The listing must match exactly, so anything left beside the five PDFs fails the
            // test, not just a missing PDF.
            EXPECT_EQ(entries(D), Pdf);
        }
    }
    // The probe tells a PDF that is none.
    const QString Plain = dest(S("plain"));
    RecordingReport Report;
    TGsJob J = job(S("doc0.ps"), Plain);
    J.Options.PdfA = false;
    ASSERT_TRUE(TProcessEngine(Report).ConvertFile(J));
    EXPECT_EQ(pdfaProbe({pdfOf(Plain, S("doc0.ps"))}),
              QStringList{S("no output intent with an ICC profile")});
}

// Runs both engines with both key lengths. A refusal has to leave three things behind: the two
// messages, the old PDF byte for byte, and no other entry in the folder.
TEST_F(PdfA, APasswordIsRefusedAndTheOldPdfStays) {
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        SCOPED_TRACE(Kind == TGsEngineKind::Resident ? "resident" : "process");
        for (const char* KeyLength : {"128", "256"}) {
            const QString D = dest(S("secured") + S(KeyLength) + (int(Kind) ? S("r") : S("p")));
            const QString Old = pdfOf(D, S("doc0.ps"));
            // The old file lies at the very path this job would write. Its text is no PDF, so any
            // replacement would be noticed.
            ASSERT_TRUE(writeFileBytes(Old, "die alte PDF-Datei"));
            RecordingReport Report;
            const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
            TGsJob J = job(S("doc0.ps"), D);
            J.Password = SecretOf(S("Geheim"));
            J.KeyLength = S(KeyLength);
            EXPECT_FALSE(Engine->ConvertFile(J));
            // The reason comes first and the line naming the failed file second. This is an ASSERT
            // because the next lines index into the list.
            ASSERT_EQ(Report.errors.size(), 2) << Report.errors.join(u'\n').toStdString();
            EXPECT_EQ(Report.errors[0], PdfAEncryptionText());
            EXPECT_EQ(Report.errors[1], FileErrorText(J.PsFile));
            EXPECT_EQ(readFileBytes(Old), "die alte PDF-Datei");
            EXPECT_EQ(entries(D), QStringList{S("doc0.pdf")});
        }
    }
}

// Variants of a good PDF/A, each with one mark taken away (or one that the
// check must still accept).
constexpr char kVariants[] = R"PY(
import sys, pikepdf
good, out = sys.argv[1], sys.argv[2]

def variant(name, change):
    pdf = pikepdf.open(good)
    change(pdf)
    pdf.save(out + '/' + name + '.pdf')

def set_xmp(pdf, text):
    pdf.Root.Metadata = pikepdf.Stream(pdf, text.encode())

def first_font(pdf):
    fonts = pdf.pages[0].Resources.Font
    return fonts[list(fonts.keys())[0]]

def drop_font_file(pdf):
    d = first_font(pdf).FontDescriptor
    for k in ('/FontFile', '/FontFile2', '/FontFile3'):
        if k in d:
            del d[k]

def add_font(pdf, font):
    pdf.pages[0].Resources.Font.VelmoraExtra = pdf.make_indirect(font)

def unembedded_in_form(pdf):
    font = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type1,
                              BaseFont=pikepdf.Name.Helvetica)
    form = pikepdf.Stream(pdf, b'BT /F 12 Tf (x) Tj ET')
    form.Type = pikepdf.Name.XObject
    form.Subtype = pikepdf.Name.Form
    form.BBox = [0, 0, 10, 10]
    form.Resources = pikepdf.Dictionary(Font=pikepdf.Dictionary(F=font))
    res = pdf.pages[0].Resources
    if '/XObject' not in res:
        res.XObject = pikepdf.Dictionary()
    res.XObject.VelmoraForm = pdf.make_indirect(form)

def type0(pdf):
    descriptor = pikepdf.Dictionary(Type=pikepdf.Name.FontDescriptor, FontName=pikepdf.Name.Arial,
                                    Flags=32, FontBBox=[0, 0, 1000, 1000], ItalicAngle=0,
                                    Ascent=900, Descent=-200, CapHeight=700, StemV=80)
    cid = pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.CIDFontType2,
                             BaseFont=pikepdf.Name.Arial, FontDescriptor=descriptor,
                             CIDSystemInfo=pikepdf.Dictionary(Registry='Adobe', Ordering='Identity',
                                                              Supplement=0))
    add_font(pdf, pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type0,
                                     BaseFont=pikepdf.Name.Arial, Encoding=pikepdf.Name('/Identity-H'),
                                     DescendantFonts=[cid]))

def type3(pdf):
    add_font(pdf, pikepdf.Dictionary(Type=pikepdf.Name.Font, Subtype=pikepdf.Name.Type3,
                                     FontBBox=[0, 0, 1, 1], FontMatrix=[1, 0, 0, 1, 0, 0],
                                     CharProcs=pikepdf.Dictionary(), Encoding=pikepdf.Dictionary(),
                                     FirstChar=0, LastChar=0, Widths=[0],
                                     Resources=pikepdf.Dictionary()))

def xmp_replace(old, new):
    def change(pdf):
        set_xmp(pdf, pdf.Root.Metadata.read_bytes().decode().replace(old, new))
    return change

ELEMENTS = ('<?xpacket begin="" id="W5M0MpCehiHzreSzNTczkc9d"?><x:xmpmeta xmlns:x="adobe:ns:meta/">'
            '<rdf:RDF xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"><rdf:Description '
            'rdf:about="" xmlns:pdfaid="http://www.aiim.org/pdfa/ns/id/"><pdfaid:part>2</pdfaid:part>'
            '<pdfaid:conformance>B</pdfaid:conformance></rdf:Description></rdf:RDF></x:xmpmeta>'
            '<?xpacket end="w"?>')

variant('ohne-intent', lambda pdf: pdf.Root.__delattr__('OutputIntents'))
variant('intent-ohne-profil', lambda pdf: pdf.Root.OutputIntents[0].__delattr__('DestOutputProfile'))
variant('ohne-metadaten', lambda pdf: pdf.Root.__delattr__('Metadata'))
variant('teil-1', xmp_replace("pdfaid:part='2'", "pdfaid:part='1'"))
variant('konformitaet-u', xmp_replace("pdfaid:conformance='B'", "pdfaid:conformance='U'"))
variant('elemente', lambda pdf: set_xmp(pdf, ELEMENTS))
variant('schrift-fehlt', drop_font_file)
variant('schrift-in-form', unembedded_in_form)
variant('type0-nachfahr', type0)
variant('type3', type3)
print('done')
)PY";

TEST_F(PdfA, APdfWithoutOneOfTheMarksFailsItsFileAndTheOldPdfStays) {
    QTemporaryDir Fixtures;
    const QString Good = dest(S("good"));
    RecordingReport Made;
    ASSERT_TRUE(TProcessEngine(Made).ConvertFile(job(S("doc0.ps"), Good)));
    // The script prints "done" as its last statement, and an exception in any change ends it
    // earlier. This comparison therefore shows that every variant was written.
    ASSERT_EQ(runPikepdf(kVariants, {pdfOf(Good, S("doc0.ps")), Fixtures.path()}).trimmed(),
              "done");

    struct Case {
        // The stem of the file that the Python script saved, so these names must match the ones
        // passed to variant().
        const char* file;
        const char* fragment; // of the message; empty: the PDF is accepted
    };
    const Case Cases[] = {
        {"ohne-intent", "ihr fehlt die Ausgabebedingung (OutputIntent GTS_PDFA1)"},
        {"intent-ohne-profil", "mit eingebettetem ICC-Profil"},
        {"ohne-metadaten", "ihre XMP-Metadaten weisen sie nicht als PDF/A-2b aus"},
        {"teil-1", "(pdfaid:part 2, pdfaid:conformance B)"},
        {"konformitaet-u", "weisen sie nicht als PDF/A-2b aus"},
        {"elemente", ""},
        {"schrift-fehlt", "ist nicht eingebettet!"},
        {"schrift-in-form", "die Schrift Helvetica ist nicht eingebettet!"},
        {"type0-nachfahr", "die Schrift Arial ist nicht eingebettet!"},
        {"type3", ""},
    };
    // A stand-in for Ghostscript that writes the file named in "which", in
    // a folder with the profile where Ghostscript keeps it.
    FakeGsDir Gs(S("for a; do case \"$a\" in -sOutputFile=*) cat \"$(cat '%1')\" > "
                   "\"${a#-sOutputFile=}\";; esac; done")
                     .arg(Fixtures.filePath(S("which"))));
    ASSERT_TRUE(QDir(Gs.path()).mkpath(S("iccprofiles")));
    ASSERT_TRUE(QFile::copy(S("/usr/share/color/icc/ghostscript/srgb.icc"),
                            Gs.filePath(S("iccprofiles/srgb.icc"))));
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.file);
        const QString Written = Fixtures.filePath(S(C.file) + S(".pdf"));
        ASSERT_TRUE(writeFileBytes(Fixtures.filePath(S("which")), Written.toUtf8()));
        const bool Accepted = *C.fragment == 0;
        // The probe agrees on what is wrong.
        EXPECT_EQ(pdfaProbe({Written}).value(0) == S("ok"), Accepted);
        const QString D = dest(S("fail-") + S(C.file));
        const QString Old = pdfOf(D, S("doc0.ps"));
        ASSERT_TRUE(writeFileBytes(Old, "die alte PDF-Datei"));
        RecordingReport Report;
        const bool Converted = TProcessEngine(Report).ConvertFile(job(S("doc0.ps"), D, Gs.path()));
        EXPECT_EQ(Converted, Accepted) << Report.errors.join(u'\n').toStdString();
        if (Accepted) {
            // Equal bytes show that an accepted PDF goes into place just as Ghostscript wrote it,
            // with nothing rewritten on the way.
            EXPECT_EQ(readFileBytes(Old), readFileBytes(Written));
            continue;
        }
        ASSERT_EQ(Report.errors.size(), 2) << Report.errors.join(u'\n').toStdString();
        EXPECT_TRUE(Report.errors[0].contains(S("Die PDF-Datei ist kein PDF/A: ")))
            << Report.errors[0].toStdString();
        EXPECT_TRUE(Report.errors[0].contains(S(C.fragment))) << Report.errors[0].toStdString();
        // The first letter is left out so that the text matches both "Die" and "die".
        EXPECT_TRUE(Report.errors[0].contains(S("ie vorhandene PDF-Datei bleibt unverändert")))
            << Report.errors[0].toStdString();
        EXPECT_EQ(readFileBytes(Old), "die alte PDF-Datei");
    }
    // A Ghostscript without the profile: the file fails before it starts.
    FakeGsDir Bare(S("echo gestartet >> \"$(dirname \"$0\")/../log\""));
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        EXPECT_FALSE(Engine->ConvertFile(job(S("doc0.ps"), dest(S("bare")), Bare.path())));
        ASSERT_EQ(Report.errors.size(), 2) << Report.errors.join(u'\n').toStdString();
        EXPECT_TRUE(Report.errors[0].startsWith(S("Das sRGB-Farbprofil (srgb.icc) von Ghostscript "
                                                  "wurde nicht gefunden")));
    }
    // The script appends to this log whenever it is started. As both engines share the folder, a
    // missing log shows that neither of them ran it.
    EXPECT_FALSE(QFile::exists(Bare.filePath(S("log"))));
}

// Takes each path through PostScriptString and lets the real Ghostscript read the result back. The
// PostScript code prints every byte as a decimal number followed by a blank, so "/u" comes back as
// "47 117 ". Three characters are enough for each number, as a byte is at most 255.
TEST(PdfAPieces, PathsBecomePostScriptStringsThatGhostscriptReadsBack) {
    // The last path holds a zero byte and needs its length of 7 spelled out, as the constructor
    // would otherwise stop at the zero.
    const QByteArray Cases[] = {
        "/usr/share/color/icc/ghostscript/srgb.icc",
        "/opt/gs (neu)/a\\b)(c.icc",
        "/opt/\xc3\xa4\xff/tab\there/new\nline/%/x.icc",
        QByteArray("/nul\0/x", 7),
    };
    for (const QByteArray& Path : Cases) {
        const QByteArray Text = PostScriptString(Path);
        SCOPED_TRACE(Text.toStdString());
        // Printable ASCII only: nothing for an argument or a file to change.
        EXPECT_TRUE(
            std::all_of(Text.begin(), Text.end(), [](char C) { return C >= 0x20 && C < 0x7F; }));
        const QByteArray Back = runTool(
            S("gs"), {S("-q"), S("-dNODISPLAY"), S("-dBATCH"), S("-dNOPAUSE"), S("-c"),
                      QString::fromLatin1(Text + " { 3 string cvs print ( ) print } forall")});
        QByteArray Expected;
        // Without the cast a platform with signed char would give -61 for the byte 0xC3, where
        // Ghostscript prints 195.
        for (const char C : Path)
            Expected += QByteArray::number(static_cast<unsigned char>(C)) + ' ';
        EXPECT_EQ(Back, Expected);
    }
    EXPECT_EQ(PostScriptString("a(b)\\"), "(a\\(b\\)\\\\)");
}

TEST(PdfAPieces, TheProfileIsFoundInTheGhostscriptFolder) {
    QString Profile, Error;
    // Debian's Ghostscript: below share/ghostscript/<version>, links resolved.
    ASSERT_TRUE(FindSrgbProfile(S("/usr"), Profile, Error)) << Error.toStdString();
    EXPECT_EQ(Profile, S("/usr/share/color/icc/ghostscript/srgb.icc"));

    QTemporaryDir Gs;
    QString Missing;
    // The folder is still empty, so the search runs out of places. The message has to name the
    // path it looked for, which the check of the error text below relies on.
    EXPECT_FALSE(FindSrgbProfile(Gs.path(), Missing, Error));
    EXPECT_TRUE(Error.startsWith(S("Das sRGB-Farbprofil (srgb.icc) von Ghostscript wurde nicht "
                                   "gefunden; ohne es ist kein PDF/A möglich.")))
        << Error.toStdString();
    EXPECT_TRUE(Error.contains(Gs.path() + S("/iccprofiles/srgb.icc")));
    // The newest version wins; a folder of its own wins over all.
    for (const char* Version : {"9.56.1", "10.02.0", "10.1"}) {
        ASSERT_TRUE(
            QDir(Gs.path()).mkpath(S("share/ghostscript/") + S(Version) + S("/iccprofiles")));
        // Three bytes that are no real profile are enough here, since the search is expected to go
        // by the place of the file and not by its content.
        ASSERT_TRUE(writeFileBytes(
            Gs.filePath(S("share/ghostscript/") + S(Version) + S("/iccprofiles/srgb.icc")), "icc"));
    }
    ASSERT_TRUE(FindSrgbProfile(Gs.path(), Profile, Error));
    // The parts of a version count as numbers: 10 beats 9, and then 02 beats 1. Compared as text,
    // "9.56.1" would win over both others, and "10.1" would come after "10.02.0".
    EXPECT_EQ(Profile, Gs.filePath(S("share/ghostscript/10.02.0/iccprofiles/srgb.icc")));
    ASSERT_TRUE(QDir(Gs.path()).mkpath(S("iccprofiles")));
    ASSERT_TRUE(writeFileBytes(Gs.filePath(S("iccprofiles/srgb.icc")), "icc"));
    ASSERT_TRUE(FindSrgbProfile(Gs.path(), Profile, Error));
    // The versioned folders still exist at this point, so this checks precedence and not just that
    // the file is found.
    EXPECT_EQ(Profile, Gs.filePath(S("iccprofiles/srgb.icc")));
    // A name Ghostscript's permit list would take as a pattern.
    QTemporaryDir Star(QDir::tempPath() + S("/gs*XXXXXX"));
    ASSERT_TRUE(QDir(Star.path()).mkpath(S("iccprofiles")));
    // The profile is really there, so the refusal below can come only from the asterisk in the
    // folder's name.
    ASSERT_TRUE(writeFileBytes(Star.filePath(S("iccprofiles/srgb.icc")), "icc"));
    // Profile still holds the path from the search before. It is emptied so that the check below
    // shows that a refused search leaves it alone.
    Profile.clear();
    EXPECT_FALSE(FindSrgbProfile(Star.path(), Profile, Error));
    EXPECT_TRUE(Profile.isEmpty());
    EXPECT_TRUE(Error.contains(S("die Ghostscript als Muster liest"))) << Error.toStdString();
}

// WriteNewFile takes an open folder and a name, and returns 0 or an errno value. The name is tried
// while free, while taken by a file, and while taken by a link that points nowhere.
TEST(PdfAPieces, TheDefinitionIsMadeOnlyWhereNothingIs) {
    const QByteArray Definition = PdfADefinition(S("/p (1)/srgb.icc"));
    EXPECT_TRUE(Definition.contains("(/p \\(1\\)/srgb.icc) (r) file"));
    QTemporaryDir Dir;
    const int Folder = ::open(QFile::encodeName(Dir.path()).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(Folder, 0);
    const QString Name = Dir.filePath(S(JobPrologueName));
    ASSERT_EQ(TPrivateFolder::WriteNewFile(Folder, JobPrologueName, Definition), 0);
    EXPECT_EQ(readFileBytes(Name), Definition);
    // Neither an existing file nor a link is written through.
    EXPECT_EQ(TPrivateFolder::WriteNewFile(Folder, JobPrologueName, "anders"), EEXIST);
    EXPECT_EQ(readFileBytes(Name), Definition);
    ASSERT_TRUE(QFile::remove(Name));
    const QString Elsewhere = Dir.filePath(S("anderswo"));
    // The target doesn't exist. An open that merely creates what is missing would follow the link
    // and make the file there, so the check that Elsewhere is still absent matters as much as the
    // EEXIST.
    ASSERT_EQ(
        ::symlink(QFile::encodeName(Elsewhere).constData(), QFile::encodeName(Name).constData()),
        0);
    EXPECT_EQ(TPrivateFolder::WriteNewFile(Folder, JobPrologueName, "anders"), EEXIST);
    EXPECT_FALSE(QFile::exists(Elsewhere));
    // A new file is the owner's alone.
    ASSERT_TRUE(QFile::remove(Name));
    ASSERT_EQ(TPrivateFolder::WriteNewFile(Folder, JobPrologueName, Definition), 0);
    // The keyword struct is needed because the function stat has the same name.
    struct stat Info {};
    ASSERT_EQ(::stat(QFile::encodeName(Name).constData(), &Info), 0);
    EXPECT_EQ(Info.st_mode & 0777, 0600u);
    ::close(Folder);
}

} // namespace
