#include "conversion/PrivateFolder.h"

#include <QtGlobal>

#include <mutex>
#include <set>
#include <tuple>
#include <type_traits>
#include <utility>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr char kLockName[] = "lock";
constexpr char kNewLockName[] = "lock.new";
constexpr int kPartLimit = 32; // host and user parts of the name, in bytes
constexpr int kRandomLength = 8;
constexpr int kSwapAttempts = 8;
constexpr int kSwapped = -1; // not an errno value

QByteArray safePart(QByteArray Part) {
    for (char& C : Part) {
        const bool Safe = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                          (C >= '0' && C <= '9') || C == '.' || C == '_';
        if (!Safe)
            C = '_';
    }
    return Part.left(kPartLimit);
}

QByteArray hostName() {
    char Name[256] = {};
    if (::gethostname(Name, sizeof Name - 1) != 0)
        return "host";
    return safePart(Name);
}

QByteArray userName() {
    const uid_t Uid = ::geteuid();
    passwd Entry{};
    passwd* Found = nullptr;
    char Buffer[4096];
    if (::getpwuid_r(Uid, &Entry, Buffer, sizeof Buffer, &Found) == 0 && Found && Found->pw_name)
        return safePart(Found->pw_name);
    return QByteArray::number(Uid);
}

QByteArray randomPart() {
    static constexpr char Alphabet[] =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    unsigned char Bytes[kRandomLength];
    if (::getrandom(Bytes, sizeof Bytes, 0) != ssize_t(sizeof Bytes)) {
        // Only uniqueness matters here; O_EXCL-like mkdir settles collisions.
        for (unsigned char& B : Bytes)
            B = static_cast<unsigned char>(::random());
    }
    QByteArray Part;
    for (unsigned char B : Bytes)
        Part.append(Alphabet[B % (sizeof Alphabet - 1)]);
    return Part;
}

// Removes every entry of the folder Fd that is not itself a folder (the
// private folder never holds folders of its own).
void emptyFolder(int Fd) {
    const int ListFd = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ListFd < 0)
        return;
    DIR* Dir = ::fdopendir(ListFd);
    if (!Dir) {
        ::close(ListFd);
        return;
    }
    while (const dirent* Entry = ::readdir(Dir)) {
        const QByteArray Name = Entry->d_name;
        if (Name != "." && Name != "..")
            ::unlinkat(Fd, Name.constData(), 0);
    }
    ::closedir(Dir);
}

bool sameEntry(int ParentFd, const QByteArray& Name, dev_t Dev, ino_t Ino) {
    struct stat St {};
    return ::fstatat(ParentFd, Name.constData(), &St, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISDIR(St.st_mode) && St.st_dev == Dev && St.st_ino == Ino;
}

// A folder of a killed run: ours, and its lock free. Removed while the lock
// is held, so that two runs cleaning at once do not trip over each other.
bool removeIfStale(int ParentFd, const QByteArray& Name) {
    struct stat St {};
    if (::fstatat(ParentFd, Name.constData(), &St, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(St.st_mode) || St.st_uid != ::geteuid())
        return false;
    const int Fd =
        ::openat(ParentFd, Name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return false;
    bool Removed = false;
    struct stat Opened {};
    const int LockFd = ::openat(Fd, kLockName, O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (LockFd >= 0 && ::fstat(Fd, &Opened) == 0 && Opened.st_ino == St.st_ino &&
        ::flock(LockFd, LOCK_EX | LOCK_NB) == 0) {
        emptyFolder(Fd);
        Removed = sameEntry(ParentFd, Name, Opened.st_dev, Opened.st_ino) &&
                  ::unlinkat(ParentFd, Name.constData(), AT_REMOVEDIR) == 0;
    }
    if (LockFd >= 0)
        ::close(LockFd);
    ::close(Fd);
    return Removed;
}

} // namespace

TPrivateFolder::~TPrivateFolder() {
    Remove();
}

QByteArray TPrivateFolder::OwnPrefix() {
    static const QByteArray Prefix = ".velmora-" + hostName() + '-' + userName() + '-';
    return Prefix;
}

int TPrivateFolder::Create(int ParentFd) {
    // Where others may rename entries, the new folder can be swapped before
    // it is opened; a few fresh tries make that a nuisance, not a failure.
    for (int Attempt = 0; Attempt < kSwapAttempts; ++Attempt) {
        const int Status = createOnce(ParentFd);
        if (Status != kSwapped)
            return Status;
    }
    return EPERM;
}

int TPrivateFolder::createOnce(int ParentFd) {
    Remove();
    FParentFd = ::fcntl(ParentFd, F_DUPFD_CLOEXEC, 0);
    if (FParentFd < 0)
        return errno;
    for (int Attempt = 0;; ++Attempt) {
        FName = OwnPrefix() + randomPart();
        if (::mkdirat(FParentFd, FName.constData(), S_IRWXU) == 0)
            break;
        if (errno != EEXIST || Attempt >= 100) {
            const int Error = errno;
            FName.clear();
            return Error;
        }
    }
    // The name may already stand for something else than what mkdirat made;
    // only a folder that is ours and private is taken.
    FFd = ::openat(FParentFd, FName.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat St {};
    if (FFd < 0 || ::fstat(FFd, &St) != 0 || St.st_uid != ::geteuid() ||
        (St.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
        FName.clear(); // not ours to remove
        Remove();
        return kSwapped;
    }
    FDev = St.st_dev;
    FIno = St.st_ino;
    // The lock is taken before it gets its name, so that a "lock" file is
    // always held by whoever made it until that run ends.
    FLockFd = ::openat(FFd, kNewLockName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       S_IRUSR | S_IWUSR);
    if (FLockFd < 0 || ::flock(FLockFd, LOCK_EX | LOCK_NB) != 0 ||
        ::renameat(FFd, kNewLockName, FFd, kLockName) != 0) {
        const int Error = errno;
        Remove();
        return Error;
    }
    return 0;
}

void TPrivateFolder::Remove() {
    if (FFd >= 0) {
        emptyFolder(FFd);
        if (!FName.isEmpty() && sameEntry(FParentFd, FName, FDev, FIno))
            ::unlinkat(FParentFd, FName.constData(), AT_REMOVEDIR);
        ::close(FFd);
        FFd = -1;
    }
    if (FLockFd >= 0)
        ::close(FLockFd);
    FLockFd = -1;
    if (FParentFd >= 0)
        ::close(FParentFd);
    FParentFd = -1;
    FName.clear();
}

int TPrivateFolder::RemoveStale(int ParentFd) {
    // A folder is known by device, inode and birth time: a removed folder's
    // inode is soon reused by a new one, which deserves its own look.
    struct statx Parent {};
    if (::statx(ParentFd, "", AT_EMPTY_PATH, STATX_INO | STATX_BTIME, &Parent) != 0)
        return 0;
    const auto Key = std::make_tuple(Parent.stx_dev_major, Parent.stx_dev_minor, Parent.stx_ino,
                                     Parent.stx_btime.tv_sec, Parent.stx_btime.tv_nsec);
    static std::mutex Mutex;
    static std::set<std::remove_const_t<decltype(Key)>> Seen;
    {
        std::lock_guard Lock(Mutex);
        if (!Seen.insert(Key).second)
            return 0;
    }
    const int ListFd = ::openat(ParentFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (ListFd < 0)
        return 0;
    DIR* Dir = ::fdopendir(ListFd);
    if (!Dir) {
        ::close(ListFd);
        return 0;
    }
    const QByteArray Prefix = OwnPrefix();
    std::set<QByteArray> Candidates;
    while (const dirent* Entry = ::readdir(Dir)) {
        const QByteArray Name = Entry->d_name;
        if (Name.startsWith(Prefix) && Name.size() == Prefix.size() + kRandomLength)
            Candidates.insert(Name);
    }
    ::closedir(Dir);
    int Removed = 0;
    for (const QByteArray& Name : Candidates)
        Removed += removeIfStale(ParentFd, Name) ? 1 : 0;
    return Removed;
}

void TPrivateFolder::RemoveSubfolder(int FolderFd, const char* Name) {
    const int Fd = ::openat(FolderFd, Name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (Fd < 0)
        return;
    emptyFolder(Fd);
    ::close(Fd);
    ::unlinkat(FolderFd, Name, AT_REMOVEDIR);
}

int TPrivateFolder::WriteNewFile(int FolderFd, const char* Name, QByteArrayView Data) {
    const int Fd =
        ::openat(FolderFd, Name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (Fd < 0)
        return errno;
    const char* At = Data.data();
    qsizetype Left = Data.size();
    int Error = 0;
    while (Left > 0 && Error == 0) {
        const ssize_t Put = ::write(Fd, At, size_t(Left));
        if (Put > 0) {
            At += Put;
            Left -= Put;
        } else if (Put < 0 && errno != EINTR) {
            Error = errno;
        }
    }
    if (::close(Fd) != 0 && Error == 0)
        Error = errno;
    if (Error != 0)
        ::unlinkat(FolderFd, Name, 0);
    return Error;
}
