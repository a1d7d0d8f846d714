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

// The encryption a job's PDF must carry.
struct TPdfExpectation {
    enum class TCipher { None, Rc4, Aes256 };
    TCipher Cipher = TCipher::None;
    int Revision = 0; // 3 (RC4) or 6 (AES-256)
    int KeyBits = 0;  // 40, 128 or 256
    qint32 P = 0;
    bool UserPassword = false; // the password is also needed to open it
    QString Password;          // secret

    TPdfExpectation() = default;
    ~TPdfExpectation();
    TPdfExpectation(const TPdfExpectation&) = delete;
    TPdfExpectation& operator=(const TPdfExpectation&) = delete;
};

// True when libqpdf encrypts the job's PDF (security with key length 256).
bool QpdfEncrypts(const TGsJob& Job);

// Fills Expect for Job.
void ExpectationFor(const TGsJob& Job, TPdfExpectation& Expect);

// The permission value of an AES-256 PDF for the RC4 way's value P.
qint32 Aes256Permissions(qint32 P);

// Writes the PDF read from PlainFd into OutFd (empty, writable), encrypted
// as Expect says (Cipher Aes256). False with Error set (German).
bool EncryptAes256(int PlainFd, int OutFd, const TPdfExpectation& Expect, QString& Error);

// Checks the PDF read from Fd: libqpdf parses it without complaint, it has
// at least one page, and its encryption is Expect's (none; or revision, key
// length and P, the owner password opening it, and the user password needed
// exactly when asked for). False with Error set to what was wrong (German).
bool CheckPdf(int Fd, const TPdfExpectation& Expect, QString& Error);
