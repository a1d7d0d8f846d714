#pragma once
// What libqpdf does for a conversion: it writes the encryption of every
// protected PDF, and it checks every PDF before it replaces the target.
//
// Ghostscript never sees a password (a document could read the device's
// parameters and draw them on its page): it writes the PDF without any
// security, and EncryptPdf writes it again, encrypted as the job asks:
//  - 40 and 128 bit: RC4, revision 3, with the job's permission value as it
//    is, the password in PDFDocEncoding as readers send it;
//  - 256 bit: AES-256, revision 6, with that permission value and bit 10
//    (extraction for accessibility), which revision 6 always grants, and
//    the password prepared with SASLprep.
// The owner password is the job's password, the user password the same when
// the job asks for it ("Ansicht nur mit Passwort") and empty otherwise.
// Every PDF gets an /ID and a file key of its own (see qpdf/PdfKeys.h).
//
// The password reaches libqpdf in memory only. Both functions work on open
// descriptors, never on names, and report failures as German messages;
// libqpdf's exceptions end here.
//
// The code that uses libqpdf (and libidn, for SASLprep) lies in qpdf/, which
// the tests and the benchmarks link and both programs load as a module (see
// qpdf/QpdfModule.h); this unit reaches it through that module's functions.
#include "conversion/GsArguments.h"
#include "conversion/qpdf/PdfKeys.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

// The encryption a job's PDF must carry.
struct TPdfExpectation {
    enum class TCipher { None, Rc4, Aes256 };
    TCipher Cipher = TCipher::None;
    int Revision = 0; // 3 (RC4) or 6 (AES-256)
    int KeyBits = 0;  // 40, 128 or 256
    qint32 P = 0;
    bool UserPassword = false; // the password is also needed to open it
    TSharedSecret Password;    // the job's, shared with it
    bool PdfA = false;         // PDF/A-2b: output intent, XMP identification, fonts embedded
    bool Linearize = false;    // linearized (fast web view), written so by libqpdf
    qint64 MemoryBudget = 0;   // what checking or encrypting it may take (0: no limit)
    bool ToEncrypt = false;    // a plain PDF checked before it is encrypted

    TPdfExpectation() = default;
    TPdfExpectation(const TPdfExpectation&) = delete;
    TPdfExpectation& operator=(const TPdfExpectation&) = delete;
};

// Starts loading libqpdf in the background, where the program does not
// have it linked in (the programs, see QpdfModule.h), so that the first check
// of a run does not wait for it; a run calls it when it starts, the window
// once it is shown. Without it the first check or encryption loads libqpdf.
void PreloadPdfLibrary();
// Waits for that loading to end. A program calls it before its Qt
// application goes, so that the loading thread never outlives it (a thread
// that uses Qt then would leave Qt's record of it behind).
void FinishPdfLibraryPreload();

// The module the program at ProgramPath loads: velmora-qpdf.so below the
// library folder named after the program (<libdir>/velmora-cli/,
// <libdir>/velmora/), one for each package; in the build tree at the same
// place relative to bin/ as when installed.
QString PdfLibraryModule(const QString& ProgramPath);

// EncryptPdf keeps what it derives from AES-256 passwords (the passwords and
// the keys derived from them) for the next PDFs with the same passwords, in
// any thread. This ends the calling thread's use of it, and wipes what no
// other thread uses: an engine calls it when it goes, so that nothing of a
// run's secrets outlives the run.
void ForgetAes256Secrets();

// True when libqpdf encrypts the job's PDF: whenever it has security.
bool QpdfEncrypts(const TGsJob& Job);

// Why the job's password cannot protect a PDF with its key length (German),
// or an empty text when it can or the job has no security: checked before
// anything is converted.
QString SecurityPasswordError(const TGsJob& Job);

// Fills Expect for Job.
void ExpectationFor(const TGsJob& Job, TPdfExpectation& Expect);

// The permission value of an AES-256 PDF for the job's value P (which RC4
// takes as it is).
qint32 Aes256Permissions(qint32 P);

// Writes the unencrypted PDF read from PlainFd into OutFd (writable),
// encrypted as Expect says (Cipher Rc4 or Aes256; None: not encrypted) and
// linearized when Expect.Linearize asks for it, its streams as they were, in
// one pass of libqpdf's writer; Written gets the file key, /ID and password
// entries it wrote (none without a cipher). OutFd may be
// PlainFd: OutFd ends up holding the encrypted PDF alone. The encrypted PDF
// is made in memory, or, when that would take more than a small piece of
// Expect.MemoryBudget, in a file without a name in ScratchFolder (a folder
// descriptor; -1: TMPDIR) and then copied into OutFd. False with Error set
// (German); OutFd may then hold anything.
bool EncryptPdf(int PlainFd, int OutFd, const TPdfExpectation& Expect, TPdfKeys& Written,
                QString& Error, int ScratchFolder = -1);

// A file of a merged PDF: its bookmark's title, and where its pages are in
// the piece that holds them (from 0).
struct TMergeMark {
    QString Title;
    int Piece = 0;
    int FirstPage = 0;
    int Pages = 0;
};

// What a join of pieces waits for: the pieces as they are written, in the
// order they get done, and then the files in the order of the merged PDF.
class TJoinFeed {
public:
    virtual ~TJoinFeed() = default;
    // Waits until another piece is done: true with its index and its output
    // (readable), false once none is left to come.
    virtual bool NextPiece(int& Piece, int& Fd) = 0;
    // Once no piece is left: the files in their order, their pages covering
    // every page of every piece handed over once; false when the merge is
    // given up (the join then writes nothing and tells no error).
    virtual bool Finish(std::vector<TMergeMark>& Marks) = 0;
};

// Writes into OutFd (empty, writable) the pages of the pieces Feed hands
// over, in the order of its marks, with the catalogue and document
// information of the piece done first, one bookmark per mark pointing at its
// first page, and page labels that start anew at each mark (the title and a
// dash, then the page number). A piece is read, and its pages taken over, as
// soon as it is done, while the others are still written. Once the whole is
// written, Release gets what frees the pieces' objects, which takes a while
// for a large merge: the caller runs it beside what follows (or drops it,
// which frees them then). False with Error set (German), or with Error empty
// when Feed gave up.
bool JoinPdfPieces(TJoinFeed& Feed, int OutFd, std::function<void()>& Release, QString& Error);

// Checks the PDF read from Fd: libqpdf parses it without complaint, it has
// at least one page, and its encryption is Expect's (none; or revision, key
// length and P, the owner password opening it, and the user password needed
// exactly when asked for). For a PDF that EncryptPdf wrote (Written), the
// file key opens it, and its password entries and the first word of its /ID
// must be those written (which tie the key to the passwords), so the costly
// derivations are not repeated. With Expect.PdfA, the marks of PDF/A-2b
// must be there too (see PdfACheck.h), and with Expect.Linearize the PDF
// must be linearized. False with Error set to what was
// wrong (German). Pages, when given, gets the page count of a PDF that
// passed (0 otherwise). A PDF whose check would take more than
// Expect.MemoryBudget fails with MemoryLimitText's message.
bool CheckPdf(int Fd, const TPdfExpectation& Expect, QString& Error,
              const TPdfKeys* Written = nullptr, int* Pages = nullptr);
