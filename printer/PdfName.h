#pragma once
// The name a printed PDF gets from its job's title. A title is whatever the
// printing program sent ("../../.bashrc", "-rf --help", a line break, a
// kilobyte of text), so the name keeps only what is safe as one entry of the
// PDF folder.
#include <QByteArray>
#include <QString>

// Longest base name in bytes of UTF-8, before ".pdf" and a job id.
inline constexpr int MaxPdfBaseBytes = 100;

// The base of the PDF's name (without ".pdf"): control characters dropped,
// "/" replaced by "_", blanks around it and leading "." and "-" taken away,
// a trailing ".pdf" (any case) not repeated, cut to MaxPdfBaseBytes bytes of
// whole characters. A title that leaves nothing gives "Druckauftrag".
QString PdfBaseName(const QString& Title);

// The file name for the attempt Attempt (0, 1, 2, ...) of Base for job
// JobId: "Base.pdf" first, then "Base-<JobId>.pdf", "Base-<JobId>-2.pdf", ...
// so that an existing PDF is never replaced.
QByteArray PdfFileName(const QString& Base, int JobId, int Attempt);
