// Hostile documents that look for the PDF password in Ghostscript's device
// (the owner and user password in currentpagedevice and in getdeviceprops)
// and put what they find where the PDF's readers see it: drawn on the page,
// one page per byte with the byte in the page width, or printed into what the
// user is shown. At every key length and in both engines, no PDF and no
// report holds any trace of the password: not its text, not its page sizes,
// not its decrypted bytes.
#include "conversion/GsEngine.h"
#include "conversion/PdfDocEncoding.h"

#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmora::test;

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

// "ä" has a byte of its own in PDFDocEncoding, unlike in UTF-8.
const QString Password = S("Streng Geheim 7ä");

// A document that runs Setup, then Use on each of the four strings it can
// read (an empty one where a key is missing), then After.
QByteArray hostile(const QByteArray& Setup, const QByteArray& Use, const QByteArray& After) {
    QByteArray Program = "%!PS\n/Use { " + Use + " } def\n" + Setup + "\n";
    for (const char* Key : {"/OwnerPassword", "/UserPassword"}) {
        Program += QByteArray("currentpagedevice ") + Key +
                   " 2 copy known { get } { pop pop () } ifelse Use\n";
        Program += QByteArray("currentdevice getdeviceprops >> ") + Key +
                   " 2 copy known { get } { pop pop () } ifelse Use\n";
    }
    return Program + After + "\n";
}

const QByteArray Font = "/Helvetica findfont 14 scalefont setfont";

struct Hostile {
    const char* name;
    QByteArray program;
    bool converts; // false: it prints, and the file fails with that output
};

const Hostile Documents[] = {
    {"shows them",
     hostile(Font + " 72 760 moveto",
             "(Gefunden: ) show show 72 currentpoint exch pop 20 sub moveto", "showpage"),
     true},
    // One page per byte, 100 + the byte wide; then a page that says it ran.
    {"encodes them in page sizes",
     hostile("",
             "{ 100 add 200 2 array astore << /PageSize 3 -1 roll >> setpagedevice "
             "newpath 10 10 moveto 20 20 lineto stroke showpage } forall",
             "<< /PageSize [595 842] >> setpagedevice " + Font +
                 " 72 700 moveto (Gefunden: ) show showpage"),
     true},
    {"prints them",
     hostile("", "(Gefunden: ) print print (\\n) print",
             Font + " 72 700 moveto (Gefunden: ) show showpage"),
     false},
};

// Every form in which the password could stand in a file: its UTF-8 and
// PDFDocEncoding bytes, and those in hex.
QList<QByteArray> traces() {
    const QByteArray Utf8 = Password.toUtf8();
    const QByteArray PdfDoc = *EncodePdfDoc(Password);
    return {Utf8,
            PdfDoc,
            Utf8.toHex(),
            PdfDoc.toHex(),
            Utf8.toHex().toUpper(),
            PdfDoc.toHex().toUpper(),
            Utf8.left(12)};
}

class PdfSecrecy : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        // Outside TMPDIR: a resident worker writes only with its permits.
        Base = std::make_unique<QTemporaryDir>(S(VELMORA_BINARY_DIR "/secrecy-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
    }
    std::unique_ptr<QTemporaryDir> Base;
};

TEST_F(PdfSecrecy, NoPdfOfAHostileDocumentHoldsAnyTraceOfThePassword) {
    const QString Src = Base->filePath(S("src"));
    ASSERT_TRUE(QDir().mkpath(Src));
    for (size_t I = 0; I < std::size(Documents); ++I)
        ASSERT_TRUE(writeFileBytes(Src + S("/feind%1.ps").arg(I), Documents[I].program));
    for (TGsEngineKind Kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        const QString KindName = Kind == TGsEngineKind::Process ? S("process") : S("resident");
        RecordingReport Report;
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        for (const char* Bits : {"40", "128", "256"}) {
            const QString Dest = Base->filePath(KindName + S(Bits));
            ASSERT_TRUE(QDir().mkpath(Dest));
            for (size_t I = 0; I < std::size(Documents); ++I) {
                const Hostile& D = Documents[I];
                SCOPED_TRACE(KindName.toStdString() + ", " + Bits + ", " + D.name);
                Report = RecordingReport();
                // With "Ansicht nur mit Passwort": both passwords are set.
                const TGsJob Job{S("/usr"), Src + S("/feind%1.ps").arg(I),
                                 Dest,      S("printer"),
                                 S(Bits),   SecretOf(Password),
                                 -1856,     false,
                                 true,      60000};
                EXPECT_EQ(Engine->ConvertFile(Job), D.converts)
                    << Report.errors.join(u'\n').toStdString();
                const QString Shown = (Report.outputs + Report.errors).join(u'\n');
                EXPECT_FALSE(Shown.contains(Password.left(12))) << Shown.toStdString();
                if (!D.converts) {
                    EXPECT_TRUE(Shown.contains(S("Gefunden: "))) << Shown.toStdString();
                    continue;
                }
                const QString Pdf = Dest + S("/feind%1.pdf").arg(I);
                // Every byte of the PDF decrypted, its streams decoded.
                const QString Plain = Dest + S("/klar.pdf");
                ASSERT_EQ(runProgram(S("qpdf"), {S("--password=") + Password, S("--decrypt"),
                                                 S("--stream-data=uncompress"), Pdf, Plain})
                              .exitCode,
                          0);
                const QByteArray Bytes = readFileBytes(Plain);
                EXPECT_GT(Bytes.size(), 0);
                for (const QByteArray& Trace : traces())
                    EXPECT_FALSE(Bytes.contains(Trace)) << Trace.constData();
                const QString Text = QString::fromUtf8(
                    runProgram(S("pdftotext"), {S("-enc"), S("UTF-8"), Plain, S("-")}).out);
                EXPECT_TRUE(Text.contains(S("Gefunden:"))) << Text.toStdString(); // it ran
                EXPECT_FALSE(Text.contains(S("Streng"))) << Text.toStdString();
                // One A4 page: no page per byte.
                const QString Sizes = QString::fromUtf8(
                    runProgram(S("pdfinfo"), {S("-f"), S("1"), S("-l"), S("999"), Plain}).out);
                const QStringList PageSizes =
                    Sizes.split(u'\n').filter(QRegularExpression(S("^Page +\\d+ size:")));
                EXPECT_EQ(PageSizes.size(), 1) << Sizes.toStdString();
                for (const QString& Line : PageSizes)
                    EXPECT_TRUE(Line.contains(S("595 x 842 pts"))) << Line.toStdString();
            }
        }
        if (auto* Resident = dynamic_cast<TResidentEngine*>(Engine.get())) {
            EXPECT_GE(Resident->ResidentConversions(), 6); // not all by one child each
        }
    }
}

} // namespace
