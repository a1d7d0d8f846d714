#include "common/DirUtils.h"

#include "common/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <vector>

// The walk works on file descriptors and byte names (openat/unlinkat with
// O_NOFOLLOW), so that a folder swapped for a link during the walk is never
// followed and names that are not valid UTF-8 are removed like any other.

namespace {

struct Counters {
    qint32& dirs;
    qint32& files;
    qint32& errors;
};

// The path in the system's byte form, without trailing delimiters ("/" stays).
QByteArray nativePath(const QString& path) {
    QString p = path;
    while (p.size() > 1 && p.endsWith(PathDelimiter))
        p.chop(1);
    return QFile::encodeName(p);
}

bool isFileSystemRoot(const struct stat& st) {
    struct stat root {};
    return ::stat("/", &root) == 0 && root.st_dev == st.st_dev && root.st_ino == st.st_ino;
}

// Which mount an entry lives on. Bind mounts of one file system share the
// device number, so the mount ID decides; the device is the fallback for a
// kernel that does not report mount IDs.
struct Mount {
    quint64 id = 0;
    bool hasId = false;
    dev_t dev = 0;
    bool operator==(const Mount& o) const { return hasId && o.hasId ? id == o.id : dev == o.dev; }
};

// statx without following a link at the end and without triggering an
// automount; with an empty name, the open file dirFd itself.
bool statEntry(int dirFd, const char* name, struct statx& stx) {
    const int flags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | (*name ? 0 : AT_EMPTY_PATH);
    return ::statx(dirFd, name, flags, STATX_TYPE | STATX_MODE | STATX_MNT_ID, &stx) == 0;
}

QByteArray parentOf(const QByteArray& path) {
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return ".";
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

// The folder that holds path: links on the way to it are followed, so that
// it is the folder the last name really lies in.
bool statParent(const QByteArray& path, struct statx& stx) {
    return ::statx(AT_FDCWD, parentOf(path).constData(), AT_NO_AUTOMOUNT, STATX_TYPE | STATX_MNT_ID,
                   &stx) == 0;
}

Mount mountOf(const struct statx& stx) {
    Mount m;
    m.hasId = (stx.stx_mask & STATX_MNT_ID) != 0;
    m.id = stx.stx_mnt_id;
    m.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    return m;
}

enum class Kind { Folder, FolderLink, File, OtherMount };

Kind classify(int dirFd, const char* name, const Mount& parent) {
    struct statx stx {};
    if (!statEntry(dirFd, name, stx))
        return Kind::File;
    // Whatever is mounted here belongs to another file system (a stick, a
    // share, a bind mount): it is never entered or removed.
    if (!(mountOf(stx) == parent))
        return Kind::OtherMount;
    if (S_ISDIR(stx.stx_mode))
        return Kind::Folder;
    if (S_ISLNK(stx.stx_mode)) {
        struct stat target {};
        if (::fstatat(dirFd, name, &target, 0) == 0 && S_ISDIR(target.st_mode))
            return Kind::FolderLink;
    }
    return Kind::File;
}

// A folder of the walk, open for listing. Removing entries needs write and
// search permission, so an owner's read-only folder is opened up; the old
// mode goes back when the folder stays. Modes are only ever changed through
// the open descriptor, so a folder swapped for a link is never followed.
class OpenFolder {
public:
    enum Result { Opened, OnOtherMount, Failed };

    OpenFolder() = default;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() {
        if (m_dir)
            ::closedir(m_dir);
        else if (m_fd >= 0)
            ::close(m_fd);
    }

    // parentMount: null when the folder may be on any mount (the walk's start).
    Result open(int parentFd, const char* name, const Mount* parentMount) {
        m_fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (m_fd < 0 && errno == EACCES)
            return openUnreadable(parentFd, name, parentMount);
        if (m_fd < 0)
            return Failed;
        struct statx stx {};
        if (!statEntry(m_fd, "", stx))
            return Failed;
        m_mount = mountOf(stx);
        if (parentMount && !(m_mount == *parentMount))
            return OnOtherMount;
        if ((stx.stx_mode & S_IRWXU) != S_IRWXU) {
            const mode_t old = stx.stx_mode & 07777;
            if (::fchmod(m_fd, old | S_IRWXU) == 0)
                remember(old);
        }
        return listable() ? Opened : Failed;
    }

    // Puts the old mode back; for a folder that stays.
    void restoreMode() {
        if (m_changed && m_fd >= 0 && ::fchmod(m_fd, m_oldMode) == 0)
            m_changed = false;
    }

    int fd() const { return m_fd; }
    DIR* dir() const { return m_dir; }
    const Mount& mount() const { return m_mount; }

private:
    void remember(mode_t old) {
        m_oldMode = old;
        m_changed = true;
    }

    bool listable() {
        m_dir = ::fdopendir(m_fd);
        return m_dir != nullptr;
    }

    // A folder its owner may not read: opened as a place only, given its
    // owner's permissions through that descriptor, then opened for listing.
    Result openUnreadable(int parentFd, const char* name, const Mount* parentMount) {
        const int place = ::openat(parentFd, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (place < 0)
            return Failed;
        Result result = Failed;
        struct statx stx {};
        if (statEntry(place, "", stx)) {
            m_mount = mountOf(stx);
            if (parentMount && !(m_mount == *parentMount)) {
                result = OnOtherMount;
            } else {
                // A descriptor opened as a place cannot take fchmod; its /proc
                // entry names exactly the opened folder, never a path again.
                const std::string self = "/proc/self/fd/" + std::to_string(place);
                const mode_t old = stx.stx_mode & 07777;
                if (::chmod(self.c_str(), old | S_IRWXU) == 0) {
                    remember(old);
                    m_fd = ::openat(place, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                    if (m_fd >= 0 && listable())
                        result = Opened;
                    else if (::chmod(self.c_str(), old) == 0)
                        m_changed = false;
                }
            }
        }
        ::close(place);
        return result;
    }

    DIR* m_dir = nullptr;
    int m_fd = -1;
    Mount m_mount;
    mode_t m_oldMode = 0;
    bool m_changed = false;
};

struct Entry {
    std::string name;
    Kind kind;
};

std::vector<Entry> listEntries(const OpenFolder& folder) {
    std::vector<Entry> entries;
    while (const dirent* e = ::readdir(folder.dir())) {
        const std::string name = e->d_name;
        if (name == "." || name == "..")
            continue;
        entries.push_back({name, classify(folder.fd(), name.c_str(), folder.mount())});
    }
    return entries;
}

std::function<void(int, const char*)>& walkHook() {
    static std::function<void(int, const char*)> hook;
    return hook;
}

// Empties the folder `name` below parentFd, then removes it when removeSelf
// is set and every file in it went. parentMount: see OpenFolder::open.
void walkFolder(int parentFd, const char* name, const Mount* parentMount, bool removeSelf,
                Counters& c) {
    if (walkHook())
        walkHook()(parentFd, name);
    OpenFolder folder;
    switch (folder.open(parentFd, name, parentMount)) {
    case OpenFolder::OnOtherMount:
        ++c.errors;
        return;
    case OpenFolder::Failed:
        // Still attempted; removing it then fails unless it was empty, and
        // that failure is what gets counted.
        if (removeSelf)
            ++(::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? c.dirs : c.errors);
        return;
    case OpenFolder::Opened:
        break;
    }
    const int fd = folder.fd();
    const std::vector<Entry> entries = listEntries(folder);
    for (const Entry& e : entries) {
        if (e.kind == Kind::Folder)
            walkFolder(fd, e.name.c_str(), &folder.mount(), true, c);
        else if (e.kind == Kind::FolderLink)
            ++(::unlinkat(fd, e.name.c_str(), 0) == 0 ? c.dirs : c.errors);
        else if (e.kind == Kind::OtherMount)
            ++c.errors;
    }
    int filesFound = 0;
    int filesDeleted = 0;
    for (const Entry& e : entries) {
        if (e.kind != Kind::File)
            continue;
        ++filesFound;
        if (::unlinkat(fd, e.name.c_str(), 0) == 0) {
            ++filesDeleted;
            ++c.files;
        } else {
            ++c.errors;
        }
    }
    bool removed = false;
    if (removeSelf && filesFound == filesDeleted) {
        removed = ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0;
        ++(removed ? c.dirs : c.errors);
    }
    if (!removed)
        folder.restoreMode();
}

int lastError() {
    return errno != 0 ? errno : EIO;
}

// Deletes a file, a link or a whole tree for good.
int deleteForGood(const QByteArray& path) {
    struct stat st {};
    if (::lstat(path.constData(), &st) != 0)
        return lastError();
    if (!S_ISDIR(st.st_mode))
        return ::unlink(path.constData()) == 0 ? 0 : lastError();
    qint32 dirs = 0, files = 0, errors = 0;
    DeleteDirectory(QFile::decodeName(path), QString(), true, dirs, files, errors);
    return errors == 0 ? 0 : ENOTEMPTY;
}

// Qt 6.4 moves the entry into "files" below the current directory, and
// reports success, when it cannot set up the home trash (for instance because
// the data folder ~/.local/share does not exist yet). The data folder is
// therefore created first, and an entry that still went astray is put back.
int moveToTrash(const QByteArray& path) {
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataHome.isEmpty())
        QDir().mkpath(dataHome);
    const QString source = QFile::decodeName(path);
    QString inTrash;
    // Qt writes the freedesktop.org .trashinfo beside the moved entry, which
    // is what makes the move undoable from a file manager.
    if (!QFile::moveToTrash(source, &inTrash))
        return EIO;
    if (QDir::isAbsolutePath(inTrash))
        return 0;
    const QDir here = QDir::current();
    const QString stray = here.absoluteFilePath(inTrash);
    if (::rename(QFile::encodeName(stray).constData(), path.constData()) == 0) {
        const QString name = QFileInfo(stray).fileName();
        QFile::remove(here.absoluteFilePath(QStringLiteral("info/") + name + ".trashinfo"));
        here.rmdir(QStringLiteral("files"));
        here.rmdir(QStringLiteral("info"));
    }
    return EIO;
}

int copyFileContents(const QByteArray& src, const QByteArray& dst, mode_t mode) {
    const int in = ::open(src.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return lastError();
    const int out =
        ::open(dst.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (out < 0) {
        const int err = lastError();
        ::close(in);
        return err;
    }
    int status = 0;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            status = lastError();
            break;
        }
        for (ssize_t done = 0; done < got && status == 0;) {
            const ssize_t put = ::write(out, buffer + done, static_cast<size_t>(got - done));
            if (put < 0 && errno != EINTR)
                status = lastError();
            else if (put > 0)
                done += put;
        }
        if (status != 0)
            break;
    }
    if (status == 0 && ::fchmod(out, mode & 07777) != 0)
        status = lastError();
    if (::close(out) != 0 && status == 0)
        status = lastError();
    ::close(in);
    return status;
}

// Copies one entry, folders with everything in them; links stay links.
int copyEntry(const QByteArray& src, const QByteArray& dst) {
    struct stat st {};
    if (::lstat(src.constData(), &st) != 0)
        return lastError();
    if (S_ISLNK(st.st_mode)) {
        std::string target(static_cast<size_t>(st.st_size) + 1, '\0');
        const ssize_t n = ::readlink(src.constData(), target.data(), target.size());
        if (n < 0)
            return lastError();
        target.resize(static_cast<size_t>(n));
        return ::symlink(target.c_str(), dst.constData()) == 0 ? 0 : lastError();
    }
    if (S_ISREG(st.st_mode))
        return copyFileContents(src, dst, st.st_mode);
    if (!S_ISDIR(st.st_mode))
        return EINVAL; // devices, pipes and sockets are not copied
    if (::mkdir(dst.constData(), S_IRWXU) != 0)
        return lastError();
    DIR* dir = ::opendir(src.constData());
    if (!dir)
        return lastError();
    int status = 0;
    while (const dirent* e = ::readdir(dir)) {
        const QByteArray name = e->d_name;
        if (name == "." || name == "..")
            continue;
        status = copyEntry(src + '/' + name, dst + '/' + name);
        if (status != 0)
            break;
    }
    ::closedir(dir);
    if (status == 0 && ::chmod(dst.constData(), st.st_mode & 07777) != 0)
        status = lastError();
    return status;
}

// True when dst would land inside the folder src (or on it).
bool isInside(const QByteArray& src, const QByteArray& dst) {
    char* realSrc = ::realpath(src.constData(), nullptr);
    char* realParent = ::realpath(parentOf(dst).constData(), nullptr);
    bool inside = false;
    if (realSrc && realParent) {
        const QByteArray s = realSrc;
        const QByteArray p = realParent;
        inside = p == s || p.startsWith(s == "/" ? s : s + '/');
    }
    ::free(realSrc);
    ::free(realParent);
    return inside;
}

int copyTo(const QByteArray& src, const QByteArray& dst, bool isFolder) {
    if (isFolder && isInside(src, dst))
        return EINVAL;
    return copyEntry(src, dst);
}

int moveTo(const QByteArray& src, const QByteArray& dst, bool isFolder) {
    if (isFolder && isInside(src, dst))
        return EINVAL;
    if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno == EINVAL || errno == ENOSYS) {
        // File systems without the no-replace flag: check, then rename.
        struct stat st {};
        if (::lstat(dst.constData(), &st) == 0)
            return EEXIST;
        if (::rename(src.constData(), dst.constData()) == 0)
            return 0;
    }
    if (errno != EXDEV)
        return lastError();
    // Another file system: copy, and remove the source only once the copy is whole.
    const int copied = copyEntry(src, dst);
    return copied != 0 ? copied : deleteForGood(src);
}

int fileOperation(const QByteArray& src, const QByteArray& dst, int operation, unsigned flags) {
    struct stat st {};
    if (src.isEmpty())
        return EINVAL;
    if (::lstat(src.constData(), &st) != 0)
        return ENOENT;
    if (isFileSystemRoot(st))
        return EINVAL;
    const bool isFolder = S_ISDIR(st.st_mode);
    if (operation == FO_DELETE)
        return (flags & FOF_ALLOWUNDO) ? moveToTrash(src) : deleteForGood(src);
    if (operation != FO_COPY && operation != FO_MOVE)
        return EINVAL;
    if (dst.isEmpty())
        return EINVAL;
    struct stat existing {};
    if (::lstat(dst.constData(), &existing) == 0)
        return EEXIST;
    return operation == FO_COPY ? copyTo(src, dst, isFolder) : moveTo(src, dst, isFolder);
}

unsigned deleteFlags(unsigned base, bool allowUndo, bool noErrorUI) {
    return base | (allowUndo ? FOF_ALLOWUNDO : 0u) | (noErrorUI ? FOF_NOERRORUI : 0u);
}

} // namespace

QString AddPathDelimiter(const QString& S) {
    if (S.isEmpty() || S.endsWith(PathDelimiter))
        return S;
    return S + PathDelimiter;
}

void DeleteDirectory(const QString& Base, const QString& SubDir, bool DeleteBase, qint32& DirCount,
                     qint32& FileCount, qint32& ErrorCount) {
    Counters c{DirCount, FileCount, ErrorCount};
    const QByteArray path = nativePath(SubDir.isEmpty() ? Base : AddPathDelimiter(Base) + SubDir);
    const bool removeSelf = DeleteBase || !SubDir.isEmpty();
    struct stat st {};
    if (path.isEmpty() || ::lstat(path.constData(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode)) {
        // A link to a folder is removed as a link; what it points to stays.
        struct stat target {};
        if (::stat(path.constData(), &target) == 0 && S_ISDIR(target.st_mode) && removeSelf)
            ++(::unlink(path.constData()) == 0 ? c.dirs : c.errors);
        return;
    }
    if (!S_ISDIR(st.st_mode))
        return;
    if (isFileSystemRoot(st)) {
        ++c.errors;
        return;
    }
    // A folder that is itself a mount point cannot be removed; going into it
    // would only delete the files of the file system mounted there. When
    // just its contents are asked for, the walk stays on its mount.
    struct statx parent {};
    if (removeSelf && !statParent(path, parent)) {
        ++c.errors;
        return;
    }
    const Mount parentMount = mountOf(parent);
    walkFolder(AT_FDCWD, path.constData(), removeSelf ? &parentMount : nullptr, removeSelf, c);
}

bool IsMountPoint(const QString& Path) {
    const QByteArray path = nativePath(Path);
    struct statx self {};
    struct statx parent {};
    if (path.isEmpty() || path == "/" || !statEntry(AT_FDCWD, path.constData(), self))
        return false;
    return statParent(path, parent) && !(mountOf(self) == mountOf(parent));
}

void SetDeleteWalkHook(std::function<void(int ParentFd, const char* Name)> Hook) {
    walkHook() = std::move(Hook);
}

int RecycleDirectory(QObject* Owner, const QString& Dir, bool AllowUndo, bool NoErrorUI) {
    const unsigned flags =
        deleteFlags(FOF_NOCONFIRMATION | FOF_NO_CONNECTED_ELEMENTS, AllowUndo, NoErrorUI);
    return DoFileOperation(Owner, AddPathDelimiter(Dir), QString(), FO_DELETE, flags);
}

int DoFileOperation(QObject* /*Owner*/, const QString& Source, const QString& Dest, int Operation,
                    unsigned Flags) {
    errno = 0;
    return fileOperation(nativePath(Source), nativePath(Dest), Operation, Flags);
}

int ShellDelete(QObject* Owner, const QString& Path, const QString& ProgressTitle, bool AllowUndo,
                bool NoErrorUI) {
    const unsigned flags = deleteFlags(
        FOF_MULTIDESTFILES | FOF_NOCONFIRMATION | FOF_NO_CONNECTED_ELEMENTS, AllowUndo, NoErrorUI);
    return DoShellFileOperation(Owner, Path, QString(), ProgressTitle, FO_DELETE, flags);
}

int DoShellFileOperation(QObject* Owner, const QString& From, const QString& To,
                         const QString& ProgressTitle, int Operation, unsigned Flags) {
    if (!ProgressTitle.isEmpty())
        Flags |= FOF_SIMPLEPROGRESS;
    QByteArray target = nativePath(To);
    struct stat st {};
    if (!target.isEmpty() && ::stat(target.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
        // Like the shell: a folder as target receives the source under its own name.
        const QByteArray src = nativePath(From);
        const QByteArray name = src.mid(src.lastIndexOf('/') + 1);
        target = (target == "/" ? target : target + '/') + name;
    }
    return DoFileOperation(Owner, From, QFile::decodeName(target), Operation, Flags);
}
