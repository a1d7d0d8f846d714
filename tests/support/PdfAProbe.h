#pragma once
// An independent look at the PDF/A marks of a PDF, with pikepdf (Debian's
// python3-pikepdf) instead of the program's own libqpdf check.
#include <QString>
#include <QStringList>

namespace velmora::test {

// For each PDF, "ok" when it has an output intent GTS_PDFA1 whose
// DestOutputProfile is an ICC profile (its "acsp" signature), XMP metadata
// saying pdfaid part 2 and conformance B, and every font of its pages (forms
// and Type0 descendants included, Type3 excepted) embedded; else what is
// missing. Empty when the probe did not run.
QStringList pdfaProbe(const QStringList& Pdfs);

// A Python program run by the same interpreter with pikepdf, arguments Args;
// its standard output. For tests that make PDFs with something missing.
QByteArray runPikepdf(const QByteArray& Program, const QStringList& Args);

} // namespace velmora::test
