#include "conversion/PdfTarget.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"

#include <QtGlobal>

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kOutputName[] = "out.pdf";
constexpr int kMaxLinkHops = 40; // as the kernel allows

bool isPlainName(const QByteArray& Name) {
    return !Name.isEmpty() && Name != "." && Name != "..";
}

QByteArray readLink(int DirFd, const QByteArray& Name, off_t Size) {
    QByteArray Target(qsizetype(Size > 0 ? Size : 255) + 1, '\0');
    const ssize_t Got = ::readlinkat(DirFd, Name.constData(), Target.data(), size_t(Target.size()));
    if (Got <= 0 || Got >= Target.size())
        return {};
    Target.truncate(Got);
    return Target;
}

// TMPDIR as the system gives it, bytes and all; /tmp without one.
QByteArray tempFolder() {
    const QByteArray Dir = qgetenv("TMPDIR");
    return Dir.startsWith('/') ? Dir : QByteArray("/tmp");
}

const QString CreateFailed = QStringLiteral("Fehler beim Anlegen der PDF-Datei!");
const QString WriteFailed = QStringLiteral("Fehler beim Schreiben der PDF-Datei!");

} // namespace

TPdfTarget::TPdfTarget(const QString& Target) : FTarget(Target) {}

TPdfTarget::~TPdfTarget() {
    if (FBorrowed && !FCommitted && FOutDirFd >= 0)
        ::unlinkat(FOutDirFd, FOutName.constData(), 0);
    CloseFd(FOutFd);
    FPrivate.Remove();
    CloseFd(FDirFd);
}

QString TPdfTarget::describe(const QString& What) const {
    return What + QStringLiteral("\r\n") + ShowablePath(FTarget);
}

QString TPdfTarget::describe(const QString& What, int Errno) const {
    return describe(What) + QStringLiteral("\r\n") + SystemErrorText(Errno);
}

bool TPdfTarget::Prepare(QString& Error) {
    return resolve(Error) && createOutput(Error);
}

// Finds the file the PDF goes to: the target itself, or the regular file an
// acceptable link leads to.
bool TPdfTarget::resolve(QString& Error) {
    const auto [Dir, Name] = SplitNativePath(EncodePath(FTarget));
    if (Name.size() > MaxNameBytes) {
        Error = describe(
            QStringLiteral("Der Name der PDF-Datei ist länger als %1 Bytes!").arg(MaxNameBytes));
        return false;
    }
    FDirFd = ::open(Dir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (FDirFd < 0) {
        Error = describe(CreateFailed, errno);
        return false;
    }
    FName = Name;
    const QString BadLink = QStringLiteral(
        "Die PDF-Datei ist ein symbolischer Link, dem nicht gefolgt wird: er gehört nicht Ihnen, "
        "oder er führt zu keiner gewöhnlichen Datei. Er bleibt unverändert!");
    bool ViaLink = false;
    for (int Hop = 0; Hop <= kMaxLinkHops; ++Hop) {
        struct stat St {};
        if (::fstatat(FDirFd, FName.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT || ViaLink) {
                Error = ViaLink ? describe(BadLink) : describe(CreateFailed, errno);
                return false;
            }
            FExists = false;
            return true;
        }
        if (S_ISREG(St.st_mode)) {
            // Another user's PDF is not ours to replace: the rename would
            // take it from its owner (and break its hard links), and its
            // mode would open the new PDF to that user.
            if (St.st_uid != ::geteuid()) {
                Error = describe(QStringLiteral("Die PDF-Datei gehört einem anderen Benutzer und "
                                                "bleibt unverändert!"));
                return false;
            }
            FExists = true;
            // A PDF never keeps a set-ID bit, whatever the file was.
            FOldMode = St.st_mode & 07777 & ~mode_t(S_ISUID | S_ISGID);
            if (::faccessat(FDirFd, FName.constData(), W_OK, AT_EACCESS) != 0) {
                Error = describe(QStringLiteral("Die PDF-Datei ist schreibgeschützt und bleibt "
                                                "unverändert!"),
                                 errno);
                return false;
            }
            return true;
        }
        if (!S_ISLNK(St.st_mode)) {
            Error = describe(QStringLiteral("Am Ort der PDF-Datei steht keine gewöhnliche Datei; "
                                            "sie bleibt unverändert!"));
            return false;
        }
        // Only a link of the running user's own is followed: not even the
        // folder's owner is trusted to point the PDF at another file.
        if (St.st_uid != ::geteuid()) {
            Error = describe(BadLink);
            return false;
        }
        const auto [NextDir, NextName] = SplitNativePath(readLink(FDirFd, FName, St.st_size));
        if (!isPlainName(NextName) || NextName.size() > MaxNameBytes) {
            Error = describe(BadLink);
            return false;
        }
        const int NextFd =
            ::openat(FDirFd, NextDir.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (NextFd < 0) {
            Error = describe(BadLink);
            return false;
        }
        CloseFd(FDirFd);
        FDirFd = NextFd;
        FName = NextName;
        ViaLink = true;
    }
    Error = describe(BadLink);
    return false;
}

bool TPdfTarget::createOutput(QString& Error) {
    TPrivateFolder::RemoveStale(FDirFd);
    int Status = FPrivate.Create(FDirFd);
    if (Status != 0 && FExists && (Status == EACCES || Status == EPERM)) {
        // The folder is closed to us but the PDF is not: convert elsewhere
        // and write the result into the PDF itself.
        const int TempFd = ::open(tempFolder().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        Status = TempFd < 0 ? errno : 0;
        if (TempFd >= 0) {
            TPrivateFolder::RemoveStale(TempFd);
            Status = FPrivate.Create(TempFd);
            ::close(TempFd);
        }
        FCopyInPlace = Status == 0;
    }
    if (Status != 0) {
        Error = describe(CreateFailed, Status);
        return false;
    }
    // Mode 0666 less the file-creation mask: the usual mode for new files.
    FOutFd = ::openat(FPrivate.Fd(), kOutputName,
                      O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FOutFd < 0) {
        Error = describe(CreateFailed, errno);
        return false;
    }
    FOutDirFd = FPrivate.Fd();
    FOutName = kOutputName;
    return true;
}

bool TPdfTarget::PrepareIn(int Folder, const struct stat& Parent, const char* OutputName) {
    QString Ignored;
    struct stat Dir {};
    if (!resolve(Ignored) || ::fstat(FDirFd, &Dir) != 0 || Dir.st_dev != Parent.st_dev ||
        Dir.st_ino != Parent.st_ino || ::faccessat(FDirFd, ".", W_OK, AT_EACCESS) != 0) {
        CloseFd(FDirFd);
        FExists = false;
        FOldMode = 0;
        return false;
    }
    ::unlinkat(Folder, OutputName, 0); // what an earlier job may have left
    FOutFd = ::openat(Folder, OutputName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (FOutFd < 0) {
        CloseFd(FDirFd);
        return false;
    }
    FOutDirFd = Folder;
    FOutName = OutputName;
    FBorrowed = true;
    return true;
}

bool TPdfTarget::MoveOutput(const char* Name) {
    if (!FBorrowed || FCommitted || FOutDirFd < 0)
        return false;
    ::unlinkat(FOutDirFd, Name, 0); // what an earlier job may have left
    if (::renameat(FOutDirFd, FOutName.constData(), FOutDirFd, Name) != 0)
        return false;
    FOutName = Name;
    return true;
}

bool TPdfTarget::HasOutput() const {
    struct stat Out {};
    return FOutFd >= 0 && ::fstat(FOutFd, &Out) == 0 && Out.st_size > 0;
}

bool TPdfTarget::Commit(QString& Error) {
    if (!HasOutput()) {
        Error =
            describe(FExists ? QStringLiteral("Ghostscript hat keine PDF-Datei geschrieben; die "
                                              "vorhandene PDF-Datei bleibt unverändert!")
                             : QStringLiteral("Ghostscript hat keine PDF-Datei geschrieben!"));
        return false;
    }
    return FCopyInPlace ? copyIntoPlace(Error) : renameIntoPlace(Error);
}

QString TPdfTarget::unchanged(const QString& What) const {
    return FExists
               ? describe(What) + QStringLiteral("\r\nDie vorhandene PDF-Datei bleibt unverändert.")
               : describe(What);
}

bool TPdfTarget::Commit(const TPdfExpectation& Expect, QString& Error) {
    if (!HasOutput())
        return Commit(Error);
    TPdfKeys Written;
    const bool Secured = Expect.Cipher != TPdfExpectation::TCipher::None;
    QString Wrong;
    int Pages = 0;
    // One check for every mode, of what Ghostscript wrote: libqpdf's
    // encryption rewrites the PDF and would mend (and so hide) damage that
    // the plain PDF has.
    TPdfExpectation Plain;
    Plain.PdfA = Expect.PdfA;
    Plain.MemoryBudget = Expect.MemoryBudget;
    Plain.ToEncrypt = Secured;
    if (!CheckPdf(FOutFd, Plain, Wrong, nullptr, &Pages)) {
        Error = unchanged(Wrong);
        return false;
    }
    // The PDF libqpdf wrote again (encrypted, linearized or both in one
    // pass) is checked once more, for what that pass made of it.
    if ((Secured || Expect.Linearize) &&
        (!encryptOutput(Expect, Written, Error) || !CheckPdf(FOutFd, Expect, Wrong, &Written))) {
        if (Error.isEmpty())
            Error = unchanged(Wrong);
        return false;
    }
    if (!Commit(Error))
        return false;
    FPages = Pages;
    return true;
}

qint64 TPdfTarget::Bytes() const {
    // The output is the PDF now (renamed into place, or copied into it).
    struct stat Out {};
    return FPages > 0 && FOutFd >= 0 && ::fstat(FOutFd, &Out) == 0 ? qint64(Out.st_size) : 0;
}

// The encrypted PDF takes the place of the plain one in the same file,
// and the plain bytes are overwritten where they are. A second file beside
// it would cost creating it and removing the first, which took a third as
// long as the encryption itself, and at times much longer. A PDF too large
// to be encrypted in memory goes through a file without a name in the
// output's folder first. A PDF that fails is removed with the output, as on
// every other way.
bool TPdfTarget::encryptOutput(const TPdfExpectation& Expect, TPdfKeys& Written, QString& Error) {
    QString Why;
    if (!EncryptPdf(FOutFd, FOutFd, Expect, Written, Why, FOutDirFd)) {
        Error = unchanged(Why);
        return false;
    }
    return true;
}

bool TPdfTarget::renameIntoPlace(QString& Error) {
    // The mode goes on the descriptor: a name could by now lead elsewhere.
    if (FExists && ::fchmod(FOutFd, FOldMode) != 0) {
        Error = describe(WriteFailed, errno);
        return false;
    }
    if (::renameat(FOutDirFd, FOutName.constData(), FDirFd, FName.constData()) != 0) {
        Error = describe(WriteFailed, errno);
        return false;
    }
    FCommitted = true;
    // Only what this run wrote counts as converted.
    struct stat Out {
    }, Placed{};
    if (::fstat(FOutFd, &Out) != 0 ||
        ::fstatat(FDirFd, FName.constData(), &Placed, AT_SYMLINK_NOFOLLOW) != 0 ||
        Out.st_dev != Placed.st_dev || Out.st_ino != Placed.st_ino) {
        Error = describe(QStringLiteral("Die PDF-Datei wurde gleich nach dem Schreiben durch etwas "
                                        "anderes ersetzt!"));
        return false;
    }
    return true;
}

bool TPdfTarget::copyIntoPlace(QString& Error) {
    int Fd = ::openat(FDirFd, FName.constData(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat St {};
    if (Fd < 0 || ::fstat(Fd, &St) != 0 || !S_ISREG(St.st_mode)) {
        const int Reason = Fd < 0 ? errno : EINVAL;
        CloseFd(Fd);
        Error = describe(WriteFailed, Reason);
        return false;
    }
    const QString Damaged = QStringLiteral("Fehler beim Schreiben der PDF-Datei! Die vorhandene "
                                           "PDF-Datei ist möglicherweise beschädigt.");
    if (::ftruncate(Fd, 0) != 0) {
        Error = describe(Damaged, errno);
        CloseFd(Fd);
        return false;
    }
    static constexpr ssize_t Chunk = 1 << 16;
    QByteArray Buffer(Chunk, Qt::Uninitialized);
    for (off_t Offset = 0;;) {
        const ssize_t Got = ::pread(FOutFd, Buffer.data(), size_t(Chunk), Offset);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got == 0)
            break;
        if (Got < 0 || !WriteAll(Fd, Buffer.constData(), Got)) {
            Error = describe(Damaged, errno);
            CloseFd(Fd);
            return false;
        }
        Offset += Got;
    }
    const int Synced = ::fsync(Fd) == 0 ? 0 : errno;
    const int Closed = ::close(Fd) == 0 ? 0 : errno;
    if (Synced != 0 || Closed != 0) {
        Error = describe(Damaged, Synced != 0 ? Synced : Closed);
        return false;
    }
    return true;
}
