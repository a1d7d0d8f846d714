#pragma once
// The marks of PDF/A-2b in a PDF that libqpdf has opened: an output intent
// (GTS_PDFA1) with an embedded ICC profile, XMP metadata that says part 2,
// conformance B, and every font of the pages embedded (their forms and Type0
// descendants included; Type3 fonts are drawn, not embedded). That checks the
// structure, not every rule of PDF/A.
#include <qpdf/QPDF.hh>

#include <QString>

// Empty when Pdf has those marks; else what is missing (German, for the user).
// The XMP packet is decoded up to Budget bytes (0: no limit); a larger one
// throws TOverBudget (see PdfSource.h).
QString PdfAMismatch(QPDF& Pdf, qint64 Budget);
