/*
 * Tests an opened PDF for the marks of PDF/A-2b and returns a message for the first one it lacks.
 * PdfAMismatch looks at the catalogue's output intents, then at the decoded XMP packet, then at
 * the fonts of page after page. The font search is a mutual recursion: firstUnembeddedFont walks a
 * resource dictionary and its forms, unembeddedIn judges one font, and both pass on the first name
 * found. One Seen set serves all pages.
 */
#include "conversion/qpdf/PdfACheck.h"

#include "conversion/qpdf/PdfSource.h"

#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <QRegularExpression>

#include <limits>
#include <memory>
#include <set>
#include <string>

namespace {

// Whether the catalogue names an output intent of PDF/A with an ICC profile.
bool hasPdfAOutputIntent(QPDFObjectHandle Root) {
    QPDFObjectHandle Intents = Root.getKey("/OutputIntents");
    if (!Intents.isArray())
        return false;
    for (int I = 0; I < Intents.getArrayNItems(); ++I) {
        QPDFObjectHandle Intent = Intents.getArrayItem(I);
        // An intent that lacks the profile is passed over, as a later one in the array may still
        // have it.
        if (Intent.isDictionary() && Intent.getKey("/S").isNameAndEquals("/GTS_PDFA1") &&
            Intent.getKey("/DestOutputProfile").isStream())
            return true;
    }
    return false;
}

// Whether the XMP packet says PDF/A part 2, conformance B, as attributes
// (pdfaid:part="2") or as elements (<pdfaid:part>2</pdfaid:part>).
bool identifiesPdfA2b(QPDFObjectHandle Root, qint64 Budget) {
    QPDFObjectHandle Metadata = Root.getKey("/Metadata");
    if (!Metadata.isStream())
        return false;
    // A Budget of 0 means no limit, so it is handed on as the largest qint64.
    TBoundedCollector Data(Budget > 0 ? Budget : std::numeric_limits<qint64>::max(), true);
    Data.Decode(Metadata);
    const QString Xmp = QString::fromUtf8(Data.Bytes().data(), qsizetype(Data.Bytes().size()));
    auto says = [&Xmp](const char* Key, const char* Value) {
        // The \1 wants the same quote at the end as at the start: pdfaid:part = '2' matches, a
        // value opened with ' and closed with " does not. Case counts, so a conformance of b is
        // not B.
        const QString Pattern = QStringLiteral("pdfaid:%1\\s*=\\s*([\"'])\\s*%2\\s*\\1|"
                                               "<pdfaid:%1>\\s*%2\\s*</pdfaid:%1>")
                                    .arg(QLatin1String(Key), QLatin1String(Value));
        return QRegularExpression(Pattern).match(Xmp).hasMatch();
    };
    return says("part", "2") && says("conformance", "B");
}

// The name of the first font reachable from Resources that is not embedded
// (empty when there is none), forms and Type3 glyph resources included; Seen
// keeps each object visited once.
std::string firstUnembeddedFont(QPDFObjectHandle Resources, std::set<QPDFObjGen>& Seen);

std::string unembeddedIn(QPDFObjectHandle Font, std::set<QPDFObjGen>& Seen) {
    // Direct objects all share the id 0 0, so they bypass Seen; otherwise the second direct font
    // would pass as already visited. An empty answer for a visited font is right, because a
    // missing one ends the whole search at once.
    if (!Font.isDictionary() || (Font.isIndirect() && !Seen.insert(Font.getObjGen()).second))
        return {};
    QPDFObjectHandle Subtype = Font.getKey("/Subtype");
    // The glyph procedures can draw text with other fonts, which are found through the font's own
    // resources.
    if (Subtype.isNameAndEquals("/Type3"))
        return firstUnembeddedFont(Font.getKey("/Resources"), Seen);
    if (Subtype.isNameAndEquals("/Type0")) {
        QPDFObjectHandle Descendants = Font.getKey("/DescendantFonts");
        for (int I = 0; Descendants.isArray() && I < Descendants.getArrayNItems(); ++I)
            if (std::string Name = unembeddedIn(Descendants.getArrayItem(I), Seen); !Name.empty())
                return Name;
        return {};
    }
    QPDFObjectHandle Descriptor = Font.getKey("/FontDescriptor");
    // One stream under any of the keys is enough; which key is used depends on the format of the
    // font program.
    for (const char* Key : {"/FontFile", "/FontFile2", "/FontFile3"})
        if (Descriptor.isDictionary() && Descriptor.getKey(Key).isStream())
            return {};
    QPDFObjectHandle Name = Font.getKey("/BaseFont");
    // substr(1) drops the slash, so /Courier gives Courier. The "?" keeps a nameless font from
    // returning an empty string, which would mean that nothing is missing.
    return Name.isName() ? Name.getName().substr(1) : std::string("?");
}

std::string firstUnembeddedFont(QPDFObjectHandle Resources, std::set<QPDFObjGen>& Seen) {
    if (!Resources.isDictionary() ||
        (Resources.isIndirect() && !Seen.insert(Resources.getObjGen()).second))
        return {};
    QPDFObjectHandle Fonts = Resources.getKey("/Font");
    if (Fonts.isDictionary())
        for (const std::string& Key : Fonts.getKeys())
            if (std::string Name = unembeddedIn(Fonts.getKey(Key), Seen); !Name.empty())
                return Name;
    QPDFObjectHandle XObjects = Resources.getKey("/XObject");
    if (XObjects.isDictionary())
        for (const std::string& Key : XObjects.getKeys()) {
            // A stream is always an indirect object, so its id goes into Seen without a test. That
            // also ends the recursion when a form's resources lead back to the form itself.
            QPDFObjectHandle Form = XObjects.getKey(Key);
            if (!Form.isStream() || !Form.getDict().getKey("/Subtype").isNameAndEquals("/Form") ||
                !Seen.insert(Form.getObjGen()).second)
                continue;
            if (std::string Name = firstUnembeddedFont(Form.getDict().getKey("/Resources"), Seen);
                !Name.empty())
                return Name;
        }
    return {};
}

} // namespace

QString PdfAMismatch(QPDF& Pdf, qint64 Budget) {
    QPDFObjectHandle Root = Pdf.getRoot();
    if (!hasPdfAOutputIntent(Root))
        return QStringLiteral("Die PDF-Datei ist kein PDF/A: ihr fehlt die Ausgabebedingung "
                              "(OutputIntent GTS_PDFA1) mit eingebettetem ICC-Profil!");
    if (!identifiesPdfA2b(Root, Budget))
        return QStringLiteral("Die PDF-Datei ist kein PDF/A: ihre XMP-Metadaten weisen sie nicht "
                              "als PDF/A-2b aus (pdfaid:part 2, pdfaid:conformance B)!");
    std::set<QPDFObjGen> Seen;
    for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(Pdf).getAllPages()) {
        // getAttribute also finds resources inherited from the page tree. With false, a shared
        // dictionary is not copied for the page and keeps its id, so Seen can skip it on the next
        // page.
        const std::string Font = firstUnembeddedFont(Page.getAttribute("/Resources", false), Seen);
        if (!Font.empty())
            return QStringLiteral("Die PDF-Datei ist kein PDF/A: die Schrift %1 ist nicht "
                                  "eingebettet!")
                .arg(QString::fromStdString(Font));
    }
    return QString();
}
