#include "common/FolderWatcher.h"

#include "common/SystemCalls.h"

#include "common/NativePath.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <set>

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace {

// What inotify tells about the folder's entries and the folder itself. Reads
// (the conversion's own among them) are of no interest.
constexpr quint32 kWatchMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE | IN_MOVED_FROM |
                               IN_MOVED_TO | IN_DELETE | IN_DELETE_SELF | IN_MOVE_SELF |
                               IN_ONLYDIR | IN_EXCL_UNLINK;

qint64 nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool versionOf(const struct stat& St, TFileVersion& Version) {
    if (!S_ISREG(St.st_mode))
        return false;
    Version = TFileVersion{quint64(St.st_dev), quint64(St.st_ino), qint64(St.st_size),
                           qint64(St.st_mtim.tv_sec) * 1000000000 + St.st_mtim.tv_nsec};
    return true;
}

bool versionAt(int DirFd, const char* Name, TFileVersion& Version) {
    struct stat St {};
    return ::fstatat(DirFd, Name, &St, 0) == 0 && versionOf(St, Version);
}

// A new name that a writer has open: a file made by open(O_CREAT) has one
// link and is closed after writing, which inotify reports. A symbolic link,
// or a second name of an existing file, is never written through here.
bool createdForWriting(int DirFd, const char* Name) {
    struct stat St {};
    return ::fstatat(DirFd, Name, &St, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(St.st_mode) &&
           St.st_nlink == 1;
}

} // namespace

bool FileVersionOf(const QString& Path, TFileVersion& Version) {
    struct stat St {};
    return ::stat(EncodePath(Path).constData(), &St) == 0 && versionOf(St, Version);
}

bool IsNetworkFileSystem(qint64 Type) {
    static constexpr std::array<quint32, 17> Remote{
        0x6969,     // NFS
        0x517B,     // SMB
        0xFF534D42, // CIFS
        0xFE534D42, // SMB2
        0x65735546, // FUSE (sshfs, gvfs, rclone, ...; which one is not told)
        0x01021997, // 9p
        0x5346414F, // AFS
        0x6B414653, // kAFS
        0x00C36400, // Ceph
        0x73757245, // Coda
        0x7461636F, // OCFS2
        0x01161970, // GFS2
        0x0BD00BD0, // Lustre
        0x47504653, // GPFS
        0x564C,     // NCP
        0x013111A8, // IBRIX
        0x19830326, // FhGFS / BeeGFS
    };
    const quint32 Magic = quint32(Type);
    return std::find(Remote.begin(), Remote.end(), Magic) != Remote.end();
}

TFolderWatcher::TFolderWatcher(const QString& Dir, const TWatchTimings& Timings)
    : FDir(Dir), FTimings(Timings) {}

TFolderWatcher::~TFolderWatcher() {
    if (FInotifyFd >= 0)
        ::close(FInotifyFd);
    if (FFd >= 0)
        ::close(FFd);
}

bool TFolderWatcher::Start(QString& Error, bool UseInotify) {
    FFd = ::open(EncodePath(FDir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    struct stat St {};
    if (FFd < 0 || ::fstat(FFd, &St) != 0) {
        Error = SystemErrorText(errno);
        return false;
    }
    FDev = quint64(St.st_dev);
    FIno = quint64(St.st_ino);
    struct statfs Fs {};
    if (UseInotify && ::fstatfs(FFd, &Fs) == 0 && !IsNetworkFileSystem(qint64(Fs.f_type)))
        startInotify();
    // Listed after the watch is set, so that no file falls between the two;
    // what is there now is complete once it has stayed the same a while.
    list();
    const qint64 Now = nowMs();
    std::vector<TReadyFile> None;
    settle(Now, None);
    FNextListMs = Now + FTimings.PollMs;
    FNextCheckMs = Now + FTimings.PollMs;
    return true;
}

void TFolderWatcher::startInotify() {
    FInotifyFd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (FInotifyFd < 0) {
        FInotifyFailure = SystemErrorText(errno);
        return;
    }
    // The folder opened, not whatever its path names by now (without /proc,
    // the path; the identity check notices a folder put in its place).
    const QByteArray Self = "/proc/self/fd/" + QByteArray::number(FFd);
    if (::inotify_add_watch(FInotifyFd, Self.constData(), kWatchMask) >= 0 ||
        (errno == ENOENT &&
         ::inotify_add_watch(FInotifyFd, EncodePath(FDir).constData(), kWatchMask) >= 0))
        return;
    FInotifyFailure = SystemErrorText(errno);
    ::close(FInotifyFd);
    FInotifyFd = -1;
}

// Every regular file of the folder is looked at again; the names that are
// gone are forgotten.
void TFolderWatcher::list() {
    const int ListFd = ::openat(FFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* Dir = ListFd < 0 ? nullptr : ::fdopendir(ListFd);
    if (!Dir) {
        if (ListFd >= 0)
            ::close(ListFd);
        return;
    }
    std::set<QByteArray> Present;
    while (const dirent* Item = ::readdir(Dir)) {
        const QByteArray Name(Item->d_name);
        TFileVersion Ignored;
        if (Name == "." || Name == ".." || !versionAt(FFd, Item->d_name, Ignored))
            continue;
        Present.insert(Name);
        FEntries[Name].Pending = true;
    }
    ::closedir(Dir);
    std::erase_if(FEntries, [&](const auto& Item) { return !Present.count(Item.first); });
}

void TFolderWatcher::readEvents() {
    alignas(inotify_event) char Buffer[16384];
    for (;;) {
        const ssize_t Got = ::read(FInotifyFd, Buffer, sizeof Buffer);
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got <= 0)
            return;
        for (ssize_t At = 0; At + ssize_t(sizeof(inotify_event)) <= Got;) {
            const auto* Event = reinterpret_cast<const inotify_event*>(Buffer + At);
            // The name is padded with NULs up to Event->len.
            const QByteArray Name =
                Event->len > 0
                    ? QByteArray(Event->name, qsizetype(strnlen(Event->name, Event->len)))
                    : QByteArray();
            handleEvent(Event->mask, Name);
            At += ssize_t(sizeof(inotify_event)) + Event->len;
        }
    }
}

void TFolderWatcher::handleEvent(quint32 Mask, const QByteArray& Name) {
    if (Mask & IN_Q_OVERFLOW) { // events were lost: look at everything again
        list();
        return;
    }
    if (Mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_IGNORED)) {
        FGone = true;
        return;
    }
    if (Name.isEmpty())
        return;
    if (Mask & (IN_DELETE | IN_MOVED_FROM)) {
        FEntries.erase(Name);
        return;
    }
    if (Mask & IN_ISDIR)
        return;
    TEntry& Entry = FEntries[Name];
    Entry.Pending = true;
    if (Mask & IN_CREATE)
        Entry.Writing = createdForWriting(FFd, Name.constData());
    if (Mask & IN_MODIFY) {
        Entry.Writing = true;
        Entry.Closed = false;
    }
    if (Mask & (IN_CLOSE_WRITE | IN_MOVED_TO)) {
        Entry.Writing = false;
        Entry.Closed = true;
    }
}

// Looks at one file: false when it is no regular file any more. Reports it
// when it is complete in a version not reported yet.
bool TFolderWatcher::look(const QByteArray& Name, TEntry& Entry, qint64 NowMs,
                          std::vector<TReadyFile>& Ready) {
    TFileVersion Version;
    if (!versionAt(FFd, Name.constData(), Version))
        return false;
    if (Entry.Seen != Version) {
        Entry.Seen = Version;
        Entry.SeenSinceMs = NowMs;
    }
    const qint64 Quiet = Entry.Writing ? FTimings.StalledWriterMs : FTimings.QuietMs;
    if (!(Entry.Closed && !Entry.Writing) && NowMs - Entry.SeenSinceMs < Quiet)
        return true;
    Entry.Pending = Entry.Closed = Entry.Writing = false;
    if (Entry.Reported != Version) {
        Entry.Reported = Version;
        Ready.push_back(TReadyFile{DecodePath(Name), Version});
    }
    return true;
}

void TFolderWatcher::settle(qint64 NowMs, std::vector<TReadyFile>& Ready) {
    for (auto It = FEntries.begin(); It != FEntries.end();) {
        if (It->second.Pending && !look(It->first, It->second, NowMs, Ready))
            It = FEntries.erase(It);
        else
            ++It;
    }
}

// Whether the folder opened is still the one at its path.
void TFolderWatcher::checkFolder() {
    struct stat Opened {};
    struct stat AtPath {};
    if (::fstat(FFd, &Opened) != 0 || Opened.st_nlink == 0) {
        FGone = true;
        return;
    }
    if (::stat(EncodePath(FDir).constData(), &AtPath) != 0) {
        // A passing fault of a network share is not the end of the folder.
        FGone = errno == ENOENT || errno == ENOTDIR || errno == ESTALE;
        return;
    }
    FGone = quint64(AtPath.st_dev) != FDev || quint64(AtPath.st_ino) != FIno;
}

std::vector<TReadyFile> TFolderWatcher::Wait(int WaitMs) {
    std::vector<TReadyFile> Ready;
    if (FGone || FFd < 0)
        return Ready;
    qint64 Now = nowMs();
    if (FInotifyFd >= 0) {
        pollfd Poll{FInotifyFd, POLLIN, 0};
        if (::poll(&Poll, 1, std::max(WaitMs, 0)) > 0 && (Poll.revents & POLLIN))
            readEvents();
    } else {
        ::poll(nullptr, 0, int(std::clamp<qint64>(FNextListMs - Now, 0, std::max(WaitMs, 0))));
    }
    Now = nowMs();
    if (Now >= FNextCheckMs) {
        checkFolder();
        FNextCheckMs = Now + FTimings.PollMs;
    }
    if (FGone)
        return Ready;
    if (FInotifyFd >= 0) {
        settle(Now, Ready);
    } else if (Now >= FNextListMs) {
        // Without inotify a file counts as unchanged from one listing to the next.
        list();
        settle(Now, Ready);
        FNextListMs = Now + FTimings.PollMs;
    }
    return Ready;
}
