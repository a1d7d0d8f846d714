#pragma once
// PostScript files for comparing the two conversion engines: ordinary
// documents made by groff, awkward names, an EPS file, and files that try to
// break a resident interpreter for the files after them (a broken file, one
// that calls quit, one that redefines showpage in global memory, one that
// leaves its stacks unbalanced, an empty one, one that writes a message).
#include <QByteArray>
#include <QString>

#include <vector>

namespace velmora::test {

struct CorpusFile {
    QByteArray name; // the file's name in bytes (one is not UTF-8)
    QByteArray content;
};

std::vector<CorpusFile> corpus();

// PostScript that groff makes of Roff (-ms macros).
QByteArray groff(const QByteArray& Roff);

// What the tools say of a PDF (pages, page size, text, fonts, and with a
// password its encryption), for comparing PDFs made two ways; "missing"
// when there is none. Pdf as DecodePath gives it.
QString describePdf(const QString& Pdf, const QString& Password);

} // namespace velmora::test
