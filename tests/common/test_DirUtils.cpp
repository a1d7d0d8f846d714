// Directory operations on real temporary trees.
#include "common/DirUtils.h"

#include "support/MountNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <linux/fs.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// These tests build small trees in temporary folders, call the directory functions on them and
// compare the returned counts or error codes with what is left on disk. Most of the deletion tests
// go through deleteTree, which gathers the three counters into one comparable Counts value, and
// then look at survivors with exists, readFile and modeOf. Immutable files, mounts and a hook into
// the walk produce failures that permissions alone would not. The guard objects undo process-wide
// or file system state in their destructors, so their place in a scope matters. The trash tests
// depend on XDG_DATA_HOME, which decides where recycled folders land.
void writeFile(const QString& path, const QByteArray& content = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on without
    // the file and may report further failures.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(content);
}

// A file that cannot be opened reads as empty, the same as an empty file. Callers therefore
// compare with non-empty content, so that a lost file fails the check.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// lstat looks at the entry itself, so a dangling link still counts as existing. QFileInfo::exists
// would follow the link and report it as gone.
bool exists(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

// Expected values are written as brace lists, so the field order is part of every expectation: {2,
// 3, 0} means two folders, three files and no errors.
struct Counts {
    qint32 dirs = 0, files = 0, errors = 0;
    bool operator==(const Counts&) const = default;
};

// GoogleTest finds this operator through the namespace of Counts and uses it to print both sides
// of a failed comparison.
std::ostream& operator<<(std::ostream& os, const Counts& c) {
    return os << "{dirs " << c.dirs << ", files " << c.files << ", errors " << c.errors << "}";
}

// Each call starts from zeroed counters, so two deletes in one test can be checked independently.
Counts deleteTree(const QString& base, const QString& sub, bool deleteBase) {
    Counts c;
    DeleteDirectory(base, sub, deleteBase, c.dirs, c.files, c.errors);
    return c;
}

// The immutable attribute is the one way to make a file that even root cannot
// delete; it needs CAP_LINUX_IMMUTABLE and a file system that supports it.
class ImmutableFile {
public:
    // m_set records whether the flag really went on. Without the privilege or file system support
    // it stays false, and the tests use isSet to skip instead of failing.
    explicit ImmutableFile(const QString& path) : m_path(QFile::encodeName(path)) {
        m_set = setFlag(true);
    }
    // The flag has to be off before the temporary folder is cleaned up, or the file would block
    // its removal. Declare the object after the QTemporaryDir, because locals are destroyed in
    // reverse order.
    ~ImmutableFile() {
        if (m_set)
            setFlag(false);
    }
    // A copy would clear the flag when it is destroyed, while the original still counts on the
    // file being undeletable.
    ImmutableFile(const ImmutableFile&) = delete;
    ImmutableFile& operator=(const ImmutableFile&) = delete;
    bool isSet() const { return m_set; }

private:
    bool setFlag(bool on) {
        // Read access is enough for the flag calls, and it is needed for switching the flag off:
        // an immutable file cannot be opened for writing.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        // The new value is built from the flags just read, so other attributes of the file
        // survive. If reading them fails, nothing is written, since the zero in flags would wipe
        // those attributes.
        if (ok) {
            flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QByteArray m_path;
    bool m_set = false;
};

TEST(AddPathDelimiter, AddsExactlyOneTrailingDelimiter) {
    // The empty path must stay empty: a delimiter added to it would turn "no path" into the root
    // folder.
    const std::vector<std::pair<QString, QString>> cases = {
        {"", ""}, {"/", "/"}, {"/tmp/a", "/tmp/a/"}, {"/tmp/a/", "/tmp/a/"}, {"rel", "rel/"}};
    for (const auto& [in, out] : cases)
        EXPECT_EQ(AddPathDelimiter(in), out) << in.toStdString();
}

struct TreeCase {
    const char* name;
    QString subDir;
    bool deleteBase;
    Counts expected;
    // Checked apart from the counts, because base can stay either on request or because the delete
    // started at a subfolder.
    bool baseSurvives;
};

// base/top.txt, base/sub/a.txt, base/sub/b.txt
TEST(DeleteDirectory, CountsWhatItRemoves) {
    // The full delete removes sub and base plus three files, giving {2, 3, 0}; keeping base lowers
    // the folders to 1. With "sub" as the start, sub itself goes although deleteBase is false, and
    // top.txt stays. With a missing subfolder base stays although deleteBase is true, so a
    // mistyped name cannot widen the delete to its parent.
    const std::vector<TreeCase> cases = {
        {"whole tree", "", true, {2, 3, 0}, false},
        {"base kept", "", false, {1, 3, 0}, true},
        {"subfolder only", "sub", false, {1, 2, 0}, true},
        {"missing subfolder", "nothing", true, {0, 0, 0}, true},
    };
    for (const TreeCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        QTemporaryDir tmp;
        const QString base = tmp.filePath("base");
        writeFile(base + "/top.txt");
        writeFile(base + "/sub/a.txt");
        writeFile(base + "/sub/b.txt");
        EXPECT_EQ(deleteTree(base, tc.subDir, tc.deleteBase), tc.expected);
        EXPECT_EQ(QFileInfo::exists(base), tc.baseSurvives);
        // Emptiness is only expected when the delete started at base itself; after the "sub" case
        // top.txt is still there. The System filter makes the listing include entries such as
        // pipes and dangling links, which would otherwise go unnoticed.
        if (tc.baseSurvives && tc.subDir.isEmpty()) {
            EXPECT_TRUE(QDir(base).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                           QDir::NoDotAndDotDot));
        }
    }
}

TEST(DeleteDirectory, MissingStartFolderCountsNothing) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("plain-file"));
    // Comparing with Counts{} also demands zero errors: a start folder that is absent, is a plain
    // file or has an empty path is nothing to do, not a failure.
    EXPECT_EQ(deleteTree(tmp.filePath("absent"), "", true), Counts{});
    EXPECT_EQ(deleteTree(tmp.filePath("plain-file"), "", true), Counts{});
    EXPECT_EQ(deleteTree("", "", true), Counts{});
    EXPECT_TRUE(QFileInfo::exists(tmp.filePath("plain-file")));
}

TEST(DeleteDirectory, RemovesReadOnlyHiddenAndOddlyNamedEntries) {
    QTemporaryDir tmp;
    const QString base = tmp.filePath("base");
    writeFile(base + "/.hidden");
    writeFile(base + "/locked/readonly.txt");
    // A name that is not valid UTF-8 cannot round-trip through QString.
    const QByteArray odd = QFile::encodeName(base) + "/caf\xe9";
    // The file is created through the system call with raw bytes, because a QString path could not
    // carry the stray byte unchanged.
    const int fd = ::open(odd.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ::mkfifo(QFile::encodeName(base + "/pipe").constData(), 0600);
    ::chmod(QFile::encodeName(base + "/locked/readonly.txt").constData(), 0400);
    ::chmod(QFile::encodeName(base + "/locked").constData(), 0500);

    // The folders are locked and base; the files are .hidden, readonly.txt, the oddly named one
    // and the pipe. Removing an entry needs write permission on its folder, so for an ordinary
    // user the 0500 on locked is the real obstacle, not the 0400 on the file.
    EXPECT_EQ(deleteTree(base, "", true), (Counts{2, 4, 0}));
    EXPECT_FALSE(exists(base));
}

// One failure must not end the walk: top.txt, other.txt, c.txt and the folder sub2 still go, which
// gives the one folder and three files expected.
TEST(DeleteDirectory, UndeletableFileStopsOnlyItsOwnFolders) {
    QTemporaryDir tmp;
    const QString base = tmp.filePath("base");
    writeFile(base + "/top.txt");
    writeFile(base + "/sub/stuck.txt");
    writeFile(base + "/sub/other.txt");
    writeFile(base + "/sub2/c.txt");
    ImmutableFile stuck(base + "/sub/stuck.txt");
    if (!stuck.isSet())
        GTEST_SKIP() << "this file system or user cannot make a file undeletable";

    // stuck.txt fails (1); sub is not attempted; base is attempted and fails (2).
    EXPECT_EQ(deleteTree(base, "", true), (Counts{1, 3, 2}));
    EXPECT_TRUE(exists(base + "/sub/stuck.txt"));
    EXPECT_FALSE(exists(base + "/sub/other.txt"));
    EXPECT_FALSE(exists(base + "/sub2"));
}

TEST(DeleteDirectory, RemovesLinksWithoutTouchingTheirTargets) {
    QTemporaryDir tmp;
    const QString base = tmp.filePath("base");
    const QString outside = tmp.filePath("outside");
    writeFile(outside + "/keep.txt", "precious");
    writeFile(base + "/own.txt");
    QDir().mkpath(base + "/deeper");
    // This link sits one level down, so it is met during the descent and not only among the
    // entries of the start folder.
    ASSERT_TRUE(QFile::link(outside, base + "/deeper/to-folder"));
    ASSERT_TRUE(QFile::link(outside + "/keep.txt", base + "/to-file"));
    // A link without a target cannot be classed by what it points to; it is counted as a file.
    ASSERT_TRUE(QFile::link(tmp.filePath("nowhere"), base + "/dangling"));

    // Folders: deeper, base and the folder link; files: own, to-file, dangling.
    EXPECT_EQ(deleteTree(base, "", true), (Counts{3, 3, 0}));
    EXPECT_FALSE(exists(base));
    EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");
}

TEST(DeleteDirectory, StartFolderThatIsALinkIsRemovedAsALink) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("target/keep.txt"), "precious");
    ASSERT_TRUE(QFile::link(tmp.filePath("target"), tmp.filePath("alias")));

    // With a trailing slash the system resolves a link to its target, so a delete that used the
    // path as given would work on target. The first call must leave both the link and the target's
    // content alone; the second needs the link still there to count it as one folder.
    EXPECT_EQ(deleteTree(tmp.filePath("alias") + "/", "", false), Counts{});
    EXPECT_EQ(deleteTree(tmp.filePath("alias") + "/", "", true), (Counts{1, 0, 0}));
    EXPECT_FALSE(exists(tmp.filePath("alias")));
    EXPECT_EQ(readFile(tmp.filePath("target/keep.txt")), "precious");
}

// The mask drops the file type bits and keeps permissions, set-id and sticky bits. A failed lstat
// also gives 0, which looks like mode 0000, so a caller expecting that mode needs another check
// that the path exists.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void setMode(const QString& path, mode_t mode) {
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0) << path.toStdString();
}

TEST(DeleteDirectory, EmptiedBaseFolderGetsItsModeBack) {
    // 0555 and 0500 deny writing, 0000 denies even listing, and 0700 needs no change at all. An
    // ordinary user can empty the first three only after the mode is loosened, so the old value
    // has to be put back afterwards.
    for (const mode_t mode : {0555, 0500, 0000, 0700}) {
        SCOPED_TRACE(mode);
        QTemporaryDir tmp;
        const QString base = tmp.filePath("base");
        writeFile(base + "/a.txt");
        writeFile(base + "/sub/b.txt");
        setMode(base, mode);
        EXPECT_EQ(deleteTree(base, "", false), (Counts{1, 2, 0}));
        EXPECT_EQ(modeOf(base), mode);
        // A folder with mode 0000 cannot be listed by an ordinary user, so access must return
        // before the emptiness check means anything. This chmod also fails if base is gone, which
        // covers the case where modeOf returns 0 for a missing folder.
        setMode(base, 0700);
        EXPECT_TRUE(QDir(base).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    }
}

TEST(DeleteDirectory, FolderHeldByAnUndeletableFileKeepsItsMode) {
    QTemporaryDir tmp;
    const QString base = tmp.filePath("base");
    writeFile(base + "/sub/stuck.txt");
    ImmutableFile stuck(base + "/sub/stuck.txt");
    if (!stuck.isSet())
        GTEST_SKIP() << "this file system or user cannot make a file undeletable";
    // The two folders get different modes, so a mode restored to the wrong one would show.
    setMode(base + "/sub", 0555);
    setMode(base, 0500);

    // The two errors are stuck.txt and base; sub is not attempted once a file in it has failed.
    EXPECT_EQ(deleteTree(base, "", true), (Counts{0, 0, 2}));
    EXPECT_EQ(modeOf(base + "/sub"), 0555u);
    EXPECT_EQ(modeOf(base), 0500u);
}

// Resets the delete's test hook however the test ends.
class WalkHook {
public:
    // The hook is shared by the whole process, so only one WalkHook should live at a time: a
    // second would replace the first, and its destructor would leave no hook set.
    explicit WalkHook(std::function<void(int, const char*)> hook) {
        SetDeleteWalkHook(std::move(hook));
    }
    // The empty function removes the hook. This must happen before the variables its lambda
    // captured by reference go away, so the object is declared after them.
    ~WalkHook() { SetDeleteWalkHook({}); }
    // Destroying a copy would remove the hook while the original is still in use.
    WalkHook(const WalkHook&) = delete;
    WalkHook& operator=(const WalkHook&) = delete;
};

// A folder swapped for a link after the walk listed it, but before it is
// opened: opening up the "folder" must not reach the link's target.
TEST(DeleteDirectory, FolderSwappedForALinkIsNeitherFollowedNorChanged) {
    for (const mode_t mode : {0555, 0500}) {
        SCOPED_TRACE(mode);
        QTemporaryDir tmp;
        const QString base = tmp.filePath("base");
        const QString outside = tmp.filePath("outside");
        writeFile(outside + "/keep.txt", "precious");
        QDir().mkpath(base + "/swapped");
        // Neither mode has write permission for the owner, so a delete that made the folder
        // writable through the link would leave a visible change on outside.
        setMode(outside, mode);
        const QByteArray target = QFile::encodeName(outside);
        WalkHook hook([&](int parentFd, const char* name) {
            if (std::string(name) != "swapped")
                return;
            // Works only because swapped was created empty. Going through parentFd makes the swap
            // in the very folder the walk is reading.
            ASSERT_EQ(::unlinkat(parentFd, name, AT_REMOVEDIR), 0);
            ASSERT_EQ(::symlinkat(target.constData(), parentFd, name), 0);
        });

        // The link is not removed as the folder it replaced, so neither is base.
        EXPECT_EQ(deleteTree(base, "", true), (Counts{0, 0, 2}));
        EXPECT_EQ(modeOf(outside), mode);
        EXPECT_TRUE(QFileInfo(base + "/swapped").isSymLink());
        // Removing keep.txt during the cleanup of tmp needs write permission on outside again.
        setMode(outside, 0700);
        EXPECT_EQ(readFile(outside + "/keep.txt"), "precious");
    }
}

// What is mounted inside a folder to delete (a stick, a share, a bind mount
// of a folder elsewhere on the same disk) keeps its files; the delete reports
// failure. Every tree: base/own.txt, base/plain/p.txt, and the mount.
TEST(DeleteDirectory, NeverEntersAnotherMount) {
    VELMORA_IN_PRIVATE_MOUNT_NAMESPACE();
    struct Case {
        const char* name;
        const char* mountAt; // below the case folder
        bool bind;           // a bind of outside/ instead of a tmpfs
        Counts expected;
    };
    // Where the mount is directly in base, plain and the two ordinary files go, and the errors are
    // the mount and base. One level deeper sub cannot go either, which makes three. When base is
    // itself the mount, nothing inside is touched and there is a single error.
    const std::vector<Case> cases = {
        {"tmpfs inside", "base/usb", false, {1, 2, 2}},
        {"bind mount of the same disk", "base/bound", true, {1, 2, 2}},
        {"mount further down", "base/sub/usb", false, {1, 2, 3}},
        {"start folder is the mount", "base", false, {0, 0, 1}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one namespace folder and their mounts stay in place, so the running
        // number gives each its own tree.
        const QString dir = velmora::test::MountNamespaceDir() + QString("/case%1").arg(n++);
        const QString base = dir + "/base";
        const QString mountPoint = dir + "/" + c.mountAt;
        // The tree is written before mounting. In the last case the mount then covers these files,
        // which is why none of them is counted.
        writeFile(base + "/own.txt");
        writeFile(base + "/plain/p.txt");
        writeFile(dir + "/outside/keep.txt", "precious");
        QDir().mkpath(mountPoint);
        ASSERT_TRUE(velmora::test::MountAt(mountPoint, c.bind ? dir + "/outside" : QString()))
            << std::strerror(errno);
        // For a bind mount the file is read through outside, its original place, so a delete that
        // went through the mount would be noticed there.
        const QString kept = c.bind ? dir + "/outside/keep.txt" : mountPoint + "/keep.txt";
        // A tmpfs starts empty, so its file can only be written after mounting; written earlier,
        // it would lie hidden in the folder underneath.
        if (!c.bind)
            writeFile(kept, "precious");
        EXPECT_TRUE(IsMountPoint(mountPoint));
        if (c.bind) {
            // The device alone cannot tell this mount from its folder.
            struct stat inner {};
            struct stat outer {};
            ASSERT_EQ(::stat(QFile::encodeName(mountPoint).constData(), &inner), 0);
            ASSERT_EQ(::stat(QFile::encodeName(base).constData(), &outer), 0);
            EXPECT_EQ(inner.st_dev, outer.st_dev);
        }

        EXPECT_EQ(deleteTree(base, "", true), c.expected);
        EXPECT_EQ(readFile(kept), "precious");
        EXPECT_TRUE(IsMountPoint(mountPoint));
    }
    // An ordinary folder is not a mount point, and the root folder is expected to answer no as
    // well.
    EXPECT_FALSE(IsMountPoint(velmora::test::MountNamespaceDir()));
    EXPECT_FALSE(IsMountPoint("/"));
}

// A mount point is a reliable entry that stays even for the superuser: the
// folders holding it stay, and must have their own modes back.
TEST(DeleteDirectory, FoldersHoldingAMountKeepTheirMode) {
    VELMORA_IN_PRIVATE_MOUNT_NAMESPACE();
    const QString base = velmora::test::MountNamespaceDir() + "/base";
    writeFile(base + "/gone.txt");
    writeFile(base + "/sub/gone.txt");
    QDir().mkpath(base + "/sub/usb");
    ASSERT_TRUE(velmora::test::MountAt(base + "/sub/usb")) << std::strerror(errno);
    writeFile(base + "/sub/usb/keep.txt", "precious");
    // The modes are set last, because without write permission on sub an ordinary user could not
    // create usb in it.
    setMode(base + "/sub", 0500);
    setMode(base, 0555);

    // Both gone.txt files are removed. The errors are usb, sub and base, so no folder is counted
    // as deleted.
    EXPECT_EQ(deleteTree(base, "", true), (Counts{0, 2, 3}));
    EXPECT_EQ(modeOf(base), 0555u);
    EXPECT_EQ(modeOf(base + "/sub"), 0500u);
    EXPECT_EQ(readFile(base + "/sub/usb/keep.txt"), "precious");
}

// The tests run with XDG_DATA_HOME inside the build tree, so this is a
// private trash on the same file system as the temporary folders.
class Trash : public ::testing::Test {
protected:
    void SetUp() override {
        m_trash = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Trash";
        // Keeps the tests away from the user's own trash: if the data location is outside the
        // build tree, this fatal failure in SetUp stops the test body from running.
        ASSERT_TRUE(m_trash.startsWith(QStringLiteral(VELMORA_BINARY_DIR)));
    }
    // Lists names only. A trash that does not exist yet gives an empty list, so it can be called
    // before the first recycling.
    QStringList trashed() const {
        return QDir(m_trash + "/files").entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    }
    QString m_trash;
};

TEST_F(Trash, RecycleDirectoryMovesTheFolderWithItsTrashInfo) {
    QTemporaryDir tmp;
    const QString dir = tmp.filePath("Recycled Folder");
    writeFile(dir + "/inner/data.txt", "content");
    // The trash may hold entries from earlier runs, so the new entry is found by comparing the
    // listing before and after. Its name is only checked by its beginning, since a name already
    // taken has to be varied.
    const QStringList before = trashed();

    EXPECT_EQ(RecycleDirectory(nullptr, AddPathDelimiter(dir), true, false), 0);
    EXPECT_FALSE(exists(dir));
    QStringList added = trashed();
    for (const QString& old : before)
        added.removeAll(old);
    // Fatal, because first() below must not be called on an empty list.
    ASSERT_EQ(added.size(), 1);
    const QString name = added.first();
    EXPECT_TRUE(name.startsWith("Recycled Folder"));
    EXPECT_EQ(readFile(m_trash + "/files/" + name + "/inner/data.txt"), "content");
    const QByteArray info = readFile(m_trash + "/info/" + name + ".trashinfo");
    EXPECT_TRUE(info.startsWith("[Trash Info]\n")) << info.constData();
    // The path is percent-encoded by the trash format; decoding leaves an
    // unencoded path alone, so either form names the original place.
    const qsizetype at = info.indexOf("\nPath=");
    ASSERT_GE(at, 0) << info.constData();
    // "\nPath=" has six characters, so the value starts at at + 6, and the search for its end
    // starts at at + 1 to step over the newline already matched. In "[Trash Info]\nPath=/a\n" at
    // is 12, the value starts at 18 and the next newline is at 20, so the length is 20 - 12 - 6 =
    // 2.
    const QByteArray line = info.mid(at + 6, info.indexOf('\n', at + 1) - at - 6);
    EXPECT_EQ(QUrl::fromPercentEncoding(line), QFileInfo(dir).absoluteFilePath());
    EXPECT_TRUE(info.contains("\nDeletionDate=")) << info.constData();
}

TEST_F(Trash, ShellDeleteTrashesOrDeletesAndReportsFailure) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("undoable/a.txt"));
    writeFile(tmp.filePath("final/a.txt"));
    const qsizetype before = trashed().size();

    EXPECT_EQ(ShellDelete(nullptr, AddPathDelimiter(tmp.filePath("undoable")), "", true, false), 0);
    EXPECT_EQ(trashed().size(), before + 1);
    EXPECT_EQ(ShellDelete(nullptr, tmp.filePath("final"), "Deleting", false, true), 0);
    // The count is unchanged from the step before, which shows that the second folder was deleted
    // for good and not moved to the trash.
    EXPECT_EQ(trashed().size(), before + 1);
    EXPECT_FALSE(exists(tmp.filePath("undoable")));
    EXPECT_FALSE(exists(tmp.filePath("final")));

    // Failures come back as positive errno values. A missing path is an error here, unlike in
    // DeleteDirectory, where it counts nothing.
    EXPECT_EQ(ShellDelete(nullptr, tmp.filePath("absent"), "", true, false), ENOENT);
    EXPECT_EQ(RecycleDirectory(nullptr, tmp.filePath("absent"), true, false), ENOENT);
    EXPECT_EQ(RecycleDirectory(nullptr, "/", true, false), EINVAL);
}

// Sets XDG_DATA_HOME for one test and restores it afterwards.
class DataHome {
public:
    // The old value is saved in the initialiser list, before the body overwrites the variable.
    explicit DataHome(const QString& path)
        : m_wasSet(qEnvironmentVariableIsSet("XDG_DATA_HOME")), m_old(qgetenv("XDG_DATA_HOME")) {
        qputenv("XDG_DATA_HOME", QFile::encodeName(path));
    }
    ~DataHome() {
        // qgetenv returns an empty value both for an unset and for an empty variable, so the
        // separate flag decides between restoring and removing it.
        if (m_wasSet)
            qputenv("XDG_DATA_HOME", m_old);
        else
            qunsetenv("XDG_DATA_HOME");
    }
    // A copy would restore the variable on its own destruction, before the original's scope has
    // ended.
    DataHome(const DataHome&) = delete;
    DataHome& operator=(const DataHome&) = delete;

private:
    bool m_wasSet;
    QByteArray m_old;
};

TEST(TrashSetUp, FreshHomeGetsItsTrashAndAnUnusableOneReportsFailure) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("first/a.txt"), "a");
    writeFile(tmp.filePath("second/b.txt"), "b");
    {
        // A new account: not even the data folder exists yet.
        DataHome home(tmp.filePath("fresh/.local/share"));
        EXPECT_EQ(RecycleDirectory(nullptr, tmp.filePath("first"), true, false), 0);
        // The trash is new and empty, so the folder keeps its plain name, unlike in the shared
        // trash above.
        EXPECT_EQ(readFile(tmp.filePath("fresh/.local/share/Trash/files/first/a.txt")), "a");
    }
    {
        // A data folder that cannot be created: the folder stays where it was.
        writeFile(tmp.filePath("blocked"));
        // blocked is a plain file, so no folder can be created below it, whatever the user's
        // rights.
        DataHome home(tmp.filePath("blocked/share"));
        EXPECT_NE(RecycleDirectory(nullptr, tmp.filePath("second"), true, false), 0);
        EXPECT_EQ(readFile(tmp.filePath("second/b.txt")), "b");
        // If the missing trash path were treated as empty, "files" would be created relative to
        // the working folder; this checks that it was not.
        EXPECT_FALSE(exists(QDir::current().filePath("files")));
    }
}

TEST(DoFileOperation, CopiesAndMovesFoldersKeepingLinksAsLinks) {
    QTemporaryDir tmp;
    const QString src = tmp.filePath("src");
    writeFile(src + "/sub/data.bin", QByteArray(200000, '\x5a'));
    ASSERT_TRUE(QFile::link("sub/data.bin", src + "/rel-link"));
    ::chmod(QFile::encodeName(src + "/sub/data.bin").constData(), 0640);

    ASSERT_EQ(DoFileOperation(nullptr, src, tmp.filePath("copy"), FO_COPY, 0), 0);
    EXPECT_EQ(readFile(tmp.filePath("copy/sub/data.bin")), QByteArray(200000, '\x5a'));
    // symLinkTarget resolves a relative link against the folder holding it. A target inside copy
    // shows that the relative text was kept, not turned into a path back into src.
    EXPECT_EQ(QFileInfo(tmp.filePath("copy/rel-link")).symLinkTarget(),
              tmp.filePath("copy/sub/data.bin"));
    EXPECT_EQ(QFileInfo(tmp.filePath("copy/sub/data.bin")).permissions(),
              QFileInfo(src + "/sub/data.bin").permissions());
    EXPECT_TRUE(exists(src));

    // The move comes last because it uses up src, which the copy checks above still read.
    ASSERT_EQ(DoFileOperation(nullptr, src, tmp.filePath("moved"), FO_MOVE, 0), 0);
    EXPECT_FALSE(exists(src));
    EXPECT_TRUE(exists(tmp.filePath("moved/sub/data.bin")));
}

TEST(DoFileOperation, RefusesWhatWouldLoseOrLoopData) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("a/file.txt"), "a");
    writeFile(tmp.filePath("b/file.txt"), "b");
    struct Case {
        const char* name;
        QString source, dest;
        int operation, status;
    };
    // The cases share one tree, so each refusal must leave a and b as they were for the next. A
    // copy into a/inner would keep meeting its own output. For "no/c" the parent is missing, and
    // it is reported, not created.
    const std::vector<Case> cases = {
        {"copy onto existing", tmp.filePath("a"), tmp.filePath("b"), FO_COPY, EEXIST},
        {"move onto existing", tmp.filePath("a/file.txt"), tmp.filePath("b/file.txt"), FO_MOVE,
         EEXIST},
        {"copy into itself", tmp.filePath("a"), tmp.filePath("a/inner"), FO_COPY, EINVAL},
        {"move into itself", tmp.filePath("a"), tmp.filePath("a/inner"), FO_MOVE, EINVAL},
        {"missing source", tmp.filePath("none"), tmp.filePath("c"), FO_COPY, ENOENT},
        {"missing target folder", tmp.filePath("a"), tmp.filePath("no/c"), FO_COPY, ENOENT},
        {"no target", tmp.filePath("a"), "", FO_MOVE, EINVAL},
        {"unknown operation", tmp.filePath("a"), tmp.filePath("c"), 7, EINVAL},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DoFileOperation(nullptr, c.source, c.dest, c.operation, 0), c.status) << c.name;
    EXPECT_EQ(readFile(tmp.filePath("a/file.txt")), "a");
    EXPECT_EQ(readFile(tmp.filePath("b/file.txt")), "b");
    // Refusing is not enough: the check must come before any target folder is made inside the
    // source.
    EXPECT_FALSE(exists(tmp.filePath("a/inner")));
}

TEST(DoShellFileOperation, FolderAsTargetReceivesTheSourceByName) {
    QTemporaryDir tmp;
    writeFile(tmp.filePath("doc.txt"), "doc");
    QDir().mkpath(tmp.filePath("into"));

    // An existing folder as target means "put it in there", so the result is into/doc.txt, whereas
    // DoFileOperation answers EEXIST for an existing target.
    EXPECT_EQ(DoShellFileOperation(nullptr, tmp.filePath("doc.txt"), tmp.filePath("into"), "",
                                   FO_COPY, FOF_NOCONFIRMATION),
              0);
    EXPECT_EQ(readFile(tmp.filePath("into/doc.txt")), "doc");
    // This target does not exist, so it is taken as the full new name. The move can use doc.txt
    // again because the copy before it left the source in place.
    EXPECT_EQ(DoShellFileOperation(nullptr, tmp.filePath("doc.txt"), tmp.filePath("renamed.txt"),
                                   "Moving", FO_MOVE, 0),
              0);
    EXPECT_EQ(readFile(tmp.filePath("renamed.txt")), "doc");
    EXPECT_FALSE(exists(tmp.filePath("doc.txt")));
}

} // namespace
