#pragma once
// The PDF file a conversion writes, and the way Ghostscript's output gets
// there without ever writing through a name that someone else controls.
//
// Prepare examines the target with lstat and opens its folder; the output is
// created by the program itself (O_CREAT | O_EXCL | O_NOFOLLOW) inside a
// private folder (see TPrivateFolder) and handed to Ghostscript as an
// inherited descriptor, so that no name of the user's folders appears in
// Ghostscript's arguments. Commit, after a normal end, puts it in place:
//  - a new PDF is renamed into place with the usual mode for new files;
//  - an existing PDF of the running user is replaced the same way and keeps
//    its mode, set on the descriptor; a write-protected one, and one that
//    belongs to another user, fails and stays as it is;
//  - a symbolic link at the target name is followed only when it belongs to
//    the running user and leads to a regular file; the new PDF then replaces
//    the link's target. Any other link, and anything that is not a regular
//    file, fails and is left as it is;
//  - when the folder cannot be written but the PDF can, the output is made in
//    a private folder below TMPDIR and copied into the PDF in place.
// A failed or empty conversion never changes an existing PDF (except that a
// copy in place that fails midway may leave it damaged, which is said).
//
// A conversion's output is checked before it is put in place (see
// PdfCrypt.h), and when it is to be protected (or linearized) written again:
// libqpdf reads the unencrypted output and writes the encrypted PDF over it,
// in the same file, so that no unencrypted copy is left once it is done.
#include "conversion/PdfCrypt.h"
#include "conversion/PrivateFolder.h"

#include <QByteArray>
#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

class TPdfTarget {
public:
    // Target: the absolute path of the PDF, as DecodePath gives it.
    explicit TPdfTarget(const QString& Target);
    ~TPdfTarget();
    TPdfTarget(const TPdfTarget&) = delete;
    TPdfTarget& operator=(const TPdfTarget&) = delete;

    // Checks the target and creates the output. False with Error set (a
    // message for the user, in German) when the file cannot be converted.
    bool Prepare(QString& Error);
    // The same for an output made inside a private folder of the caller's
    // (a resident Ghostscript's), whose parent is Parent: true when the PDF
    // goes straight into Parent and can be written there, and the output
    // (OutputName in Folder) was created. False, with nothing changed, for
    // every other case (a link elsewhere, a closed folder, an error), which
    // then takes Prepare's way.
    bool PrepareIn(int Folder, const struct stat& Parent, const char* OutputName);
    // Renames an output made by PrepareIn to Name in the same folder, out of
    // the way of the next file's output; false, with nothing changed, when
    // that fails.
    bool MoveOutput(const char* Name);
    // The output Ghostscript writes (read-write, close-on-exec).
    int OutputFd() const { return FOutFd; }
    // The private folder the output is made in, for Ghostscript's scratch
    // files: they go with the folder, even after a child that was stopped.
    int PrivateFolderFd() const { return FPrivate.Fd(); }
    // True when Ghostscript wrote something into the output.
    bool HasOutput() const;
    // Puts the output in place. False with Error set when nothing usable was
    // written or it could not be put in place.
    bool Commit(QString& Error);
    // The same for a conversion's PDF: checked, then written again by
    // libqpdf when Expect asks for a cipher or linearization, and checked
    // against Expect; a PDF that fails a check is not put in place, and
    // Error says what was wrong with it.
    bool Commit(const TPdfExpectation& Expect, QString& Error);
    // After a Commit with an expectation that succeeded: the pages the check
    // counted, and the size of the PDF in bytes (0 before).
    int Pages() const { return FPages; }
    qint64 Bytes() const;

    // Longest file name in bytes that file systems take.
    static constexpr int MaxNameBytes = 255;

private:
    bool resolve(QString& Error);
    bool createOutput(QString& Error);
    bool renameIntoPlace(QString& Error);
    bool copyIntoPlace(QString& Error);
    bool encryptOutput(const TPdfExpectation& Expect, TPdfKeys& Written, QString& Error);
    QString unchanged(const QString& What) const;
    QString describe(const QString& What) const;
    QString describe(const QString& What, int Errno) const;

    QString FTarget;  // as given, for messages
    int FDirFd = -1;  // the folder of the file finally written
    QByteArray FName; // its name there
    bool FExists = false;
    mode_t FOldMode = 0;
    bool FCopyInPlace = false;
    TPrivateFolder FPrivate;
    int FOutFd = -1;
    int FOutDirFd = -1;     // the folder the output is in (FPrivate's, or the caller's)
    QByteArray FOutName;    // its name there
    bool FBorrowed = false; // the caller's folder: only the output is removed
    bool FCommitted = false;
    int FPages = 0;
};
