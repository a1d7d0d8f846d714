#pragma once
// The title, author and creator a PostScript file names in its header
// comments (%%Title, %%For, %%Creator), and the pdfmark that gives them to
// the PDF as text strings readers show as written.
//
// Ghostscript copies the bytes of those comments into the document
// information as they stand, as if they were PDFDocEncoding: UTF-8 titles
// come out garbled and "(Testbericht)" keeps its parentheses. So the program
// reads them itself and hands Ghostscript hex strings of its own making,
// never the text of the comment.
//
// It also reads the header's %%Orientation, which a resident worker's
// Ghostscript never sees (see DocOrientationProgram).
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// The orientation the header gives the document's pages (%%Orientation),
// by the values Ghostscript's PDF device takes for it.
enum class TDocOrientation { None = -1, Portrait = 0, Landscape = 1 };

struct TDocInfo {
    QString Title;   // %%Title
    QString Author;  // %%For
    QString Creator; // %%Creator
    TDocOrientation Orientation = TDocOrientation::None;
    // No text to set (the orientation is no document information).
    bool IsEmpty() const { return Title.isEmpty() && Author.isEmpty() && Creator.isEmpty(); }
    bool operator==(const TDocInfo&) const = default;
};

// How many bytes from the start of a file ReadDocInfo is given at most.
inline constexpr int DocInfoHeaderBytes = 64 * 1024;
// The longest value kept, in UTF-16 code units; a longer one is cut back to
// the last whole character (grapheme) within it. DSC lines are meant to stay
// under 256 bytes, so only a broken or hostile file reaches the bound; at
// most 2 KiB of UTF-16 per value stays far from the string limits of PDF
// readers.
inline constexpr int DocInfoMaxUnits = 1024;

// The values of the header in Head (the file's first bytes): the comments of
// the first comment block, up to %%EndComments or the first line that is no
// comment; the first occurrence of each keyword counts, "%%+" lines continue
// it. A value that is one PostScript string, "(...)" with its escapes or
// "<...>" in hex, is unwrapped. Its bytes are UTF-16 after a byte-order mark,
// UTF-8 when they are valid UTF-8, else Latin-1; control characters become
// spaces, and the text is composed (NFC) and cut at DocInfoMaxUnits.
// The orientation is read as Ghostscript reads it from a document it runs
// alone (see ReadDocOrientation).
TDocInfo ReadDocInfo(QByteArrayView Head);

// The same for the open file Fd (read from its start with pread, so its
// offset stays as it is); empty when it cannot be read.
TDocInfo ReadDocInfoFile(int Fd);

// %%Orientation as Ghostscript's DSC reader takes it from the header of the
// first document of its process: only when the first line (after any
// Ctrl-D) starts with "%!PS-Adobe"; the header's comments are the lines
// that start with "%%" or "%!" (Ghostscript passes no other line to that
// reader, so code between them does not end it) up to %%EndComments or a
// section (%%Begin... but %%BeginComments, %%Page:, %%Trailer, %%EOF); the
// first %%Orientation counts, its value starting with "Portrait" or
// "Landscape", anything else (also "(atend)", whose trailer comes after the
// pages) giving none.
TDocOrientation ReadDocOrientation(QByteArrayView Head);

// Text as a PDF text string's bytes: PDFDocEncoding where it has every
// character, else UTF-16BE after its byte-order mark.
QByteArray PdfTextString(const QString& Text);

// The DOCINFO pdfmark that sets Info's values, each as a hex string; empty
// when there is nothing to set. For PDF/A only values of printable ASCII
// without parentheses or backslash are set: Ghostscript 10.0 aborts a PDF/A
// job on any other DOCINFO string, as it cannot put it into the XMP
// metadata, which must match the document information.
QByteArray DocInfoPdfmark(const TDocInfo& Info, bool PdfA);

// PostScript that puts a hook before Ghostscript's procedure for DSC
// comments, for a DscBox defined before it as [ null false <procedure> ]:
// %%Title and %%For, with their "%%+" lines, no longer reach Ghostscript
// (which would put their bytes over the pdfmark, and writes a warning on
// standard error for bytes PDFDocEncoding lacks), and after a %%Creator or
// "%%+" line, which Ghostscript still takes (it looks for PScript5.dll
// there), the procedure runs again. Element 0 gets Ghostscript's procedure,
// element 1 says whether the last comment was kept back.
QByteArray DocInfoDscHook();

// PostScript that gives Ghostscript's PDF device the document's orientation
// as its DSC reader would hand it over from the header, and "none" as such,
// so that a resident worker, whose reader never sees a job's header (it
// read the worker's own), turns the pages as Ghostscript run on the file
// alone does, and no job's orientation stays for the next.
QByteArray DocOrientationProgram(TDocOrientation Orientation);

// What runs before the input in a job of its own Ghostscript: the pdfmark,
// with the hook of DocInfoDscHook. Empty when there is nothing to set.
QByteArray DocInfoProgram(const TDocInfo& Info, bool PdfA);
