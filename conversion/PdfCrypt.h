#pragma once
// What libqpdf does for a conversion: it writes the AES-256 encryption that
// Ghostscript cannot, and it checks every PDF before it replaces the target.
//
// With key length 256 Ghostscript writes the PDF without any security and
// EncryptAes256 writes it again, encrypted with revision 6 (AES-256): the
// owner password is the job's password, the user password the same when the
// job asks for it ("Ansicht nur mit Passwort") and empty otherwise, as on
// Ghostscript's RC4 way. The permission value is the RC4 way's, with bit 10
// (extraction for accessibility) set, which revision 6 always grants.
//
// The password reaches libqpdf in memory only. Both functions work on open
// descriptors, never on names, and report failures as German messages;
// libqpdf's exceptions end here.
#include "conversion/GsArguments.h"

#include <QString>

#include <string>

// The encryption a job's PDF must carry.
struct TPdfExpectation {
    enum class TCipher { None, Rc4, Aes256 };
    TCipher Cipher = TCipher::None;
    int Revision = 0; // 3 (RC4) or 6 (AES-256)
    int KeyBits = 0;  // 40, 128 or 256
    qint32 P = 0;
    bool UserPassword = false; // the password is also needed to open it
    QString Password;          // secret
    bool PdfA = false;         // PDF/A-2b: output intent, XMP identification, fonts embedded

    TPdfExpectation() = default;
    ~TPdfExpectation();
    TPdfExpectation(const TPdfExpectation&) = delete;
    TPdfExpectation& operator=(const TPdfExpectation&) = delete;
};

// What EncryptAes256 wrote: the file key (secret) and the password entries
// derived from the passwords, so that the check of that PDF opens it with
// the key and compares the entries instead of deriving them all once more
// (each derivation of revision 6 is costly by design). libqpdf takes a key
// as it is given; the entries, and /Perms (the permission value encrypted
// with the key), are what tie the PDF to that key and to the passwords.
struct TAesWritten {
    std::string Key; // secret
    std::string O, U, OE, UE, Perms;

    TAesWritten() = default;
    ~TAesWritten();
    TAesWritten(const TAesWritten&) = delete;
    TAesWritten& operator=(const TAesWritten&) = delete;
};

// Starts loading libqpdf in the background, where the program does not
// have it linked in (velmora-cli, see QpdfModule.h), so that the first check
// of a run does not wait for it; a run calls it when it starts. Without it
// the first check or encryption loads libqpdf.
void PreloadPdfLibrary();

// Wipes what EncryptAes256 keeps for the next PDF of the calling thread with
// the same passwords (the derived key and entries, the passwords): an engine
// calls it when it goes, so that nothing of a run's secrets outlives it.
void ForgetAes256Secrets();

// True when libqpdf encrypts the job's PDF (security with key length 256).
bool QpdfEncrypts(const TGsJob& Job);

// Fills Expect for Job.
void ExpectationFor(const TGsJob& Job, TPdfExpectation& Expect);

// The permission value of an AES-256 PDF for the RC4 way's value P.
qint32 Aes256Permissions(qint32 P);

// Writes the PDF read from PlainFd into OutFd (writable), encrypted as Expect
// says (Cipher Aes256); Written gets what it wrote. OutFd may be PlainFd:
// the plain PDF is read whole before anything is written, and OutFd ends up
// holding the encrypted PDF alone. False with Error set (German); OutFd may
// then hold anything.
bool EncryptAes256(int PlainFd, int OutFd, const TPdfExpectation& Expect, TAesWritten& Written,
                   QString& Error);

// Checks the PDF read from Fd: libqpdf parses it without complaint, it has
// at least one page, and its encryption is Expect's (none; or revision, key
// length and P, the owner password opening it, and the user password needed
// exactly when asked for). For a PDF that EncryptAes256 wrote (Written), the
// key opens it and its password entries must be those derived from the
// passwords. With Expect.PdfA, the marks of PDF/A-2b must be there too (see
// PdfACheck.h). False with Error set to what was wrong (German). Pages, when given, gets the page count of a
// PDF that passed (0 otherwise).
bool CheckPdf(int Fd, const TPdfExpectation& Expect, QString& Error,
              const TAesWritten* Written = nullptr, int* Pages = nullptr);
