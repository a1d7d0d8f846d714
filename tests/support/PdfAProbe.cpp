/*
 * Checks PDFs by handing a Python script and their paths to an interpreter and turning what it
 * prints into a list. pdfaProbe passes the embedded script to runPikepdf, which can also run other
 * scripts. The script prints a verdict for each path in the order given, and pdfaProbe splits the
 * output into lines.
 */
#include "support/PdfAProbe.h"

#include "support/FakeGs.h"

namespace velmora::test {

namespace {

// Debian's interpreter, which has python3-pikepdf, whatever PATH finds first.
const QString Python = QStringLiteral("/usr/bin/python3");

// One `seen` set serves all pages of a PDF, so a shared form is walked once and forms that contain
// each other cannot recurse for ever. Direct objects share the number (0, 0), so a font with that
// number is not skipped as seen. The try around each path lets the files after an unreadable one
// still get a verdict.
constexpr char kProbe[] = R"PY(
import re, sys, pikepdf

def fonts(resources, seen):
    if not isinstance(resources, pikepdf.Dictionary):
        return
    def values(d):
        return [d[k] for k in d.keys()] if isinstance(d, pikepdf.Dictionary) else []
    for font in values(resources.get('/Font')):
        if font.objgen in seen and font.objgen != (0, 0):
            continue
        seen.add(font.objgen)
        if font.get('/Subtype') == '/Type3':
            yield from fonts(font.get('/Resources'), seen)
        elif font.get('/Subtype') == '/Type0':
            for d in font.DescendantFonts:
                yield d
        else:
            yield font
    for xobject in values(resources.get('/XObject')):
        if xobject.get('/Subtype') == '/Form' and xobject.objgen not in seen:
            seen.add(xobject.objgen)
            yield from fonts(xobject.get('/Resources'), seen)

def problems(path):
    pdf = pikepdf.open(path)
    root = pdf.Root
    intents = [i for i in root.get('/OutputIntents', [])
               if i.get('/S') == '/GTS_PDFA1' and isinstance(i.get('/DestOutputProfile'), pikepdf.Stream)]
    if not intents or intents[0].DestOutputProfile.read_bytes()[36:40] != b'acsp':
        return 'no output intent with an ICC profile'
    if '/Metadata' not in root:
        return 'no XMP metadata'
    xmp = root.Metadata.read_bytes().decode('utf-8', 'replace')
    for key, value in (('part', '2'), ('conformance', 'B')):
        if not re.search(r'pdfaid:%s\s*=\s*["\']%s["\']|<pdfaid:%s>\s*%s\s*</pdfaid:%s>'
                         % (key, value, key, value, key), xmp):
            return 'XMP without pdfaid:%s %s' % (key, value)
    seen = set()
    for page in pdf.pages:
        for font in fonts(page.obj.get('/Resources'), seen):
            d = font.get('/FontDescriptor')
            if d is None or not any(k in d for k in ('/FontFile', '/FontFile2', '/FontFile3')):
                return 'font %s not embedded' % font.get('/BaseFont')
    return 'ok'

for path in sys.argv[1:]:
    try:
        print(problems(path))
    except Exception as e:
        print('unreadable: %s' % e)
)PY";

} // namespace

// With -c, Python puts "-c" itself in sys.argv[0], so Args start at sys.argv[1].
QByteArray runPikepdf(const QByteArray& Program, const QStringList& Args) {
    return runTool(Python, QStringList{QStringLiteral("-c"), QString::fromUtf8(Program)} + Args);
}

QStringList pdfaProbe(const QStringList& Pdfs) {
    // Trimming drops the last line end, so two "ok" lines give two entries and no empty third.
    const QString Out = QString::fromUtf8(runPikepdf(kProbe, Pdfs)).trimmed();
    // Splitting an empty text would give one empty entry, hence the separate case.
    return Out.isEmpty() ? QStringList() : Out.split(u'\n');
}

} // namespace velmora::test
