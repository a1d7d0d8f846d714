// Where a conversion's output ends up: new and existing PDFs, links at the
// target name, folders closed to the user, and what other users who can
// write to the destination folder can and cannot make a run do.
#include "conversion/PdfTarget.h"
#include "conversion/PrivateFolder.h"

#include "common/NativePath.h"
#include "support/OtherUsers.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using velmora::test::OtherUser;
using velmora::test::otherUser;
using velmora::test::runAs;

namespace {

// The system calls below take a native byte path. The temporary array lives to the end of the full
// expression, so constData() may be used within the same call.
QByteArray N(const QString& path) {
    return QFile::encodeName(path);
}

// An ASSERT in here leaves only this helper; the calling test goes on with the failure recorded.
void put(const QString& path, const QByteArray& data, mode_t mode) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    file.close();
    // The mode is set by chmod because creation is subject to the umask: under the fixture's 027 a
    // new file would get 0640, and a wanted 0604 could not come about.
    ASSERT_EQ(::chmod(N(path).constData(), mode), 0);
}

// Takes the name as bytes, so that a name that is not UTF-8 can be opened too. Links are followed.
// A file that cannot be opened gives "<missing>", which equals no content used here and shows up
// in the failure message.
QByteArray get(const QByteArray& native) {
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "<missing>";
    // One read of at most 4096 bytes is enough for the few bytes these tests write; of a larger
    // file, such as an unchanged program, only the start is returned.
    QByteArray data(4096, '\0');
    const ssize_t got = ::read(fd, data.data(), size_t(data.size()));
    ::close(fd);
    data.truncate(got < 0 ? 0 : got);
    return data;
}

QByteArray get(const QString& path) {
    return get(EncodePath(path));
}

// Looks at the entry itself, not at what a link points to. The mask 07777 keeps the set-user-ID
// and sticky bits besides the permissions. An entry that cannot be examined gives 0.
mode_t modeOf(const QString& path) {
    struct stat st {};
    return ::lstat(N(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Uses lstat, so a link counts even when its target is missing.
bool isLink(const QString& path) {
    struct stat st {};
    return ::lstat(N(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Entries left by conversions: private folders.
QStringList litter(const QString& dir) {
    // The names begin with a dot, so they are listed only with the Hidden flag.
    return QDir(dir).entryList({QStringLiteral(".velmora-*")},
                               QDir::AllEntries | QDir::Hidden | QDir::System);
}

// One conversion whose Ghostscript wrote `content`.
bool convert(const QString& target, const QByteArray& content, QString& error) {
    // The target object is destroyed on each return path, so a caller that then looks for litter
    // sees the folder after its destructor has run.
    TPdfTarget pdf(target);
    if (!pdf.Prepare(error))
        return false;
    // Empty content skips the write, so Commit meets an output to which nothing was written. A
    // short write returns false without setting an error here.
    if (!content.isEmpty() &&
        ::write(pdf.OutputFd(), content.constData(), size_t(content.size())) != content.size())
        return false;
    return pdf.Commit(error);
}

// One row of the table: setup fills the case folder, convert runs on a.pdf in it, and check looks
// at the result, after a refused conversion as well. The message is compared as a prefix, and only
// when converted is false.
struct TargetCase {
    const char* name;
    std::function<void(const QString& dir)> setup;
    QByteArray written; // what Ghostscript wrote
    bool converted;
    const char* message; // the start of the error when not converted
    std::function<void(const QString& dir)> check;
};

// Gives each test a temporary folder and a fixed umask. The umask belongs to the whole process, so
// it must be put back for the tests that follow.
class PdfTarget : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // With 027 the mode of a new file is predictable whatever the caller's umask: 0666 without
        // 027 is 0640.
        m_oldMask = ::umask(027);
    }
    void TearDown() override { ::umask(m_oldMask); }
    QString dir() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    // TearDown runs even if SetUp stops at its assertion; the umask then becomes this value, as
    // none was read before.
    mode_t m_oldMask = 022;
};

TEST_F(PdfTarget, TargetsAsTheRunningUser) {
    const QString prog = QStringLiteral("/bin/true");
    const std::vector<TargetCase> cases = {
        {"new PDF: the mode for new files", [](const QString&) {}, "NEW", true, "",
         [](const QString& d) {
             EXPECT_EQ(get(d + "/a.pdf"), "NEW");
             EXPECT_EQ(modeOf(d + "/a.pdf"), mode_t(0640));
         }},
        {"existing PDF keeps its mode", [](const QString& d) { put(d + "/a.pdf", "OLD", 0604); },
         "NEW", true, "",
         [](const QString& d) {
             EXPECT_EQ(get(d + "/a.pdf"), "NEW");
             // 0604 differs from the 0640 a new file would get, so this shows that the mode came
             // from the PDF that was there.
             EXPECT_EQ(modeOf(d + "/a.pdf"), mode_t(0604));
         }},
        {"own link: written through",
         [](const QString& d) {
             QDir(d).mkdir("real");
             put(d + "/real/r.pdf", "OLD", 0600);
             // The link text is relative, so it is resolved from the folder of the link, not from
             // the working directory.
             ASSERT_EQ(::symlink("real/r.pdf", N(d + "/a.pdf").constData()), 0);
         },
         "NEW", true, "",
         [](const QString& d) {
             EXPECT_TRUE(isLink(d + "/a.pdf"));
             EXPECT_EQ(get(d + "/real/r.pdf"), "NEW");
             EXPECT_EQ(modeOf(d + "/real/r.pdf"), mode_t(0600));
             // The loop looks for litter only in the case folder itself, so the folder the link
             // leads to is checked here.
             EXPECT_EQ(litter(d + "/real"), QStringList());
         }},
        {"link to the null device",
         [](const QString& d) {
             ASSERT_EQ(::symlink("/dev/null", N(d + "/a.pdf").constData()), 0);
         },
         "NEW", false, "Am Ort der PDF-Datei steht keine gewöhnliche Datei",
         [](const QString& d) {
             EXPECT_TRUE(isLink(d + "/a.pdf"));
             // The device must be neither replaced nor given another mode, which could happen if
             // the tests run as root.
             EXPECT_EQ(modeOf("/dev/null"), mode_t(0666));
         }},
        {"own link to a set-user-ID file: written through, the bit dropped",
         [prog](const QString& d) {
             ASSERT_TRUE(QFile::copy(prog, d + "/prog"));
             // The bit is set on a copy in the case folder, so the file belongs to the running
             // user and the system's program is not touched.
             ASSERT_EQ(::chmod(N(d + "/prog").constData(), 04755), 0);
             ASSERT_EQ(::symlink("prog", N(d + "/a.pdf").constData()), 0);
         },
         "NEW", true, "",
         [](const QString& d) {
             EXPECT_EQ(get(d + "/prog"), "NEW");
             EXPECT_EQ(modeOf(d + "/prog"), mode_t(0755));
         }},
        {"dangling link",
         [](const QString& d) { ASSERT_EQ(::symlink("gone.pdf", N(d + "/a.pdf").constData()), 0); },
         "NEW", false, "Die PDF-Datei ist ein symbolischer Link, dem nicht gefolgt wird",
         [](const QString& d) {
             EXPECT_TRUE(isLink(d + "/a.pdf"));
             // Writing through the link would have created this file.
             EXPECT_FALSE(QFileInfo::exists(d + "/gone.pdf"));
         }},
        {"a folder at the name", [](const QString& d) { QDir(d).mkdir("a.pdf"); }, "NEW", false,
         "Am Ort der PDF-Datei steht keine gewöhnliche Datei",
         [](const QString& d) { EXPECT_TRUE(QFileInfo(d + "/a.pdf").isDir()); }},
        {"nothing written: the existing PDF stays",
         [](const QString& d) { put(d + "/a.pdf", "OLD", 0644); }, "", false,
         "Ghostscript hat keine PDF-Datei geschrieben; die vorhandene PDF-Datei bleibt "
         "unverändert!",
         [](const QString& d) { EXPECT_EQ(get(d + "/a.pdf"), "OLD"); }},
        {"nothing written, no PDF before", [](const QString&) {}, "", false,
         "Ghostscript hat keine PDF-Datei geschrieben!",
         [](const QString& d) { EXPECT_FALSE(QFileInfo::exists(d + "/a.pdf")); }},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder for each row, removed at the end of the pass, keeps one row's a.pdf and
        // leftovers from deciding the next.
        QTemporaryDir sub(dir() + "/case-XXXXXX");
        const QString d = sub.path();
        c.setup(d);
        QString error;
        EXPECT_EQ(convert(d + "/a.pdf", c.written, error), c.converted) << error.toStdString();
        if (!c.converted) {
            EXPECT_TRUE(error.startsWith(QString::fromUtf8(c.message))) << error.toStdString();
            // The message has to name the path the user gave, not the one a link leads to.
            EXPECT_TRUE(error.contains(d + "/a.pdf")) << error.toStdString();
        }
        c.check(d);
        // Holds for refused conversions too: no private folder may stay behind.
        EXPECT_EQ(litter(d), QStringList());
    }
}

TEST_F(PdfTarget, NamesAreBytesShownAsBytes) {
    // A name that is not UTF-8 gets exactly its own PDF, and the message for
    // a name that is too long shows the odd byte as \xNN.
    const QString odd = DecodePath(N(dir()) + "/x\xff.pdf");
    QString error;
    ASSERT_TRUE(convert(odd, "ODD", error)) << error.toStdString();
    // The byte overload of get opens exactly this name, with no conversion through QString in
    // between.
    EXPECT_EQ(get(N(dir()) + "/x\xff.pdf"), "ODD");
    // EF BF BD is the UTF-8 form of U+FFFD, which a lossy conversion would have put in place of
    // the odd byte.
    EXPECT_FALSE(QFileInfo::exists(dir() + QString::fromUtf8("/x\xef\xbf\xbd.pdf")));

    // The name has 1 + 255 + 4 = 260 bytes, over the limit of 255.
    const QString tooLong = DecodePath(N(dir()) + "/\xff" + QByteArray(255, 'l') + ".pdf");
    EXPECT_FALSE(convert(tooLong, "X", error));
    EXPECT_TRUE(
        error.startsWith(QStringLiteral("Der Name der PDF-Datei ist länger als 255 Bytes!")));
    // The backslash is escaped in the source, so the message must hold the four characters \xff as
    // text.
    EXPECT_TRUE(error.contains(QStringLiteral("/\\xff") + QString(255, u'l')))
        << error.toStdString();
}

TEST_F(PdfTarget, KilledRunsLeaveAFolderThatALaterRunRemoves) {
    const QByteArray own = TPrivateFolder::OwnPrefix();
    const int parent = ::open(N(dir()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(parent, 0);
    // A run still going (its lock held), a killed one (its lock free), a
    // folder of another host and one of another user, both unlocked.
    TPrivateFolder running;
    ASSERT_EQ(running.Create(parent), 0);
    // Builds what a killed run leaves: a lock file that nobody holds and a half-written PDF, so
    // removal has to empty the folder first.
    const auto leave = [&](const QByteArray& name) {
        ASSERT_EQ(::mkdirat(parent, name.constData(), 0700), 0);
        put(dir() + "/" + QString::fromLatin1(name) + "/lock", "", 0600);
        put(dir() + "/" + QString::fromLatin1(name) + "/out.pdf", "HALF", 0600);
    };
    leave(own + "killed01");
    // ".velmora-" has 9 characters, so the search from 9 finds the dash that ends the host part.
    // If the prefix were ".velmora-pc-1000-", that dash would be at 11 and this name
    // ".velmora-otherhost-1000-elsewher": only the host differs.
    leave(".velmora-otherhost-" + own.mid(own.indexOf('-', 9) + 1) + "elsewher");
    // The reverse: the host part is kept, here mid(9, 2) = "pc", and the part after it is
    // replaced.
    leave(".velmora-" + own.mid(9, own.indexOf('-', 9) - 9) + "-someoneelse-theirs01");
    // Has the own prefix, but five characters after it where the other names have eight; it must
    // stay.
    leave(own + "short");

    // Of the five folders only killed01 may go. The running one, the two foreign ones and the
    // short name make the four left, and three once the running one removes itself.
    EXPECT_EQ(TPrivateFolder::RemoveStale(parent), 1);
    QStringList left = litter(dir());
    EXPECT_EQ(left.size(), 4) << left.join(' ').toStdString();
    EXPECT_FALSE(left.contains(QString::fromLatin1(own + "killed01")));
    EXPECT_TRUE(left.contains(QString::fromLatin1(running.Name())));
    running.Remove();
    EXPECT_EQ(litter(dir()).size(), 3);
    ::close(parent);
}

// What another user who can write to the destination folder can do to a
// run, and folders and PDFs whose permissions decide. Runs as two test users.
class PdfTargetUsers : public PdfTarget {
protected:
    void SetUp() override {
        PdfTarget::SetUp();
        QString reason;
        m_victim = otherUser("velmora-victim", reason);
        m_attacker = otherUser("velmora-attacker", reason);
        if (!m_victim || !m_attacker)
            GTEST_SKIP() << reason.toStdString();
        // QTemporaryDir creates its folder with 0700, which would keep both test users out of
        // everything below it.
        ASSERT_EQ(::chmod(N(dir()).constData(), 0755), 0);
        if (!velmora::test::reachable(*m_victim, dir()))
            GTEST_SKIP() << "the build tree is closed to other users";
    }
    // Empty when a user is not available; SetUp then skips the test, so the body may dereference
    // both.
    std::optional<OtherUser> m_victim, m_attacker;
};

// A folder not owned by the victim belongs to root and the shared group, so with 0770 the victim
// gets in through the group alone. An empty plant means that nothing is put there beforehand.
struct UserCase {
    const char* name;
    mode_t folderMode;
    bool folderOwnedByVictim;
    std::function<void(const QString& d, const OtherUser& attacker)> plant; // as root
    bool converted;
    const char* message;
    std::function<void(const QString& d)> check;
};

TEST_F(PdfTargetUsers, SharedAndClosedFolders) {
    const OtherUser victim = *m_victim;
    // The victim's private file, in a folder only the victim can enter.
    const QString home = dir() + "/victim-home";
    ASSERT_TRUE(QDir().mkdir(home));
    put(home + "/private.txt", "PRIVATE", 0600);
    ASSERT_EQ(::chown(N(home + "/private.txt").constData(), victim.uid, victim.gid), 0);
    ASSERT_EQ(::chown(N(home).constData(), victim.uid, victim.gid), 0);
    ASSERT_EQ(::chmod(N(home).constData(), 0700), 0);
    // The victim's TMPDIR during the runs. It must be writable for the victim, since the 0555
    // folder below takes no new entries.
    const QString tmp = dir() + "/victim-tmp";
    ASSERT_TRUE(QDir().mkdir(tmp));
    ASSERT_EQ(::chown(N(tmp).constData(), victim.uid, victim.gid), 0);

    // The link is made under the given user's identity so that it belongs to that user; one made
    // directly here would belong to root.
    const auto linkAs = [](const OtherUser& user, const QByteArray& to, const QString& at) {
        const QByteArray where = N(at);
        ASSERT_EQ(
            runAs(user, [&](QByteArray&) { return ::symlink(to.constData(), where.constData()); })
                .status,
            0);
    };
    const auto victimPdf = [victim](const QString& path, mode_t mode) {
        put(path, "OLD", mode);
        ASSERT_EQ(::chown(N(path).constData(), victim.uid, victim.gid), 0);
    };
    const std::vector<UserCase> cases = {
        {"shared folder with the sticky bit",
         01777,
         false,
         {},
         true,
         "",
         [](const QString& d) { EXPECT_EQ(get(d + "/a.pdf"), "NEW"); }},
        {"group folder without the sticky bit",
         0770,
         false,
         {},
         true,
         "",
         [](const QString& d) { EXPECT_EQ(get(d + "/a.pdf"), "NEW"); }},
        {"another user's link to a private file", 01777, false,
         [&](const QString& d, const OtherUser& a) {
             linkAs(a, N(home + "/private.txt"), d + "/a.pdf");
         },
         false, "Die PDF-Datei ist ein symbolischer Link, dem nicht gefolgt wird",
         [](const QString& d) { EXPECT_TRUE(isLink(d + "/a.pdf")); }},
        {"another user's link to a set-user-ID program", 0770, false,
         [&](const QString& d, const OtherUser& a) { linkAs(a, "/usr/bin/passwd", d + "/a.pdf"); },
         false, "Die PDF-Datei ist ein symbolischer Link, dem nicht gefolgt wird",
         [](const QString&) { EXPECT_EQ(modeOf("/usr/bin/passwd") & 04000, mode_t(04000)); }},
        {"write-protected PDF", 0755, true,
         [&](const QString& d, const OtherUser&) { victimPdf(d + "/a.pdf", 0444); }, false,
         "Die PDF-Datei ist schreibgeschützt und bleibt unverändert!",
         [](const QString& d) {
             // The victim owns the folder and may write to it, so a rename over the PDF would be
             // possible; it is the PDF's own mode 0444 that has to stop the run.
             EXPECT_EQ(get(d + "/a.pdf"), "OLD");
             EXPECT_EQ(modeOf(d + "/a.pdf"), mode_t(0444));
         }},
        {"closed folder, writable PDF: copied in place", 0555, true,
         [&](const QString& d, const OtherUser&) { victimPdf(d + "/a.pdf", 0640); }, true, "",
         [&](const QString& d) {
             // Nothing can be created or renamed in a 0555 folder, so the new content can only get
             // there by writing into the existing file.
             EXPECT_EQ(get(d + "/a.pdf"), "NEW");
             EXPECT_EQ(modeOf(d + "/a.pdf"), mode_t(0640));
             EXPECT_EQ(litter(tmp), QStringList());
         }},
    };
    for (const UserCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir sub(dir() + "/case-XXXXXX");
        const QString d = sub.path();
        ASSERT_EQ(::chown(N(d).constData(), c.folderOwnedByVictim ? victim.uid : 0,
                          c.folderOwnedByVictim ? victim.gid : victim.shareGid),
                  0);
        ASSERT_EQ(::chmod(N(d).constData(), c.folderMode), 0);
        if (c.plant)
            c.plant(d, *m_attacker);
        const QString target = d + "/a.pdf";
        const QByteArray tmpDir = N(tmp);
        // Only the conversion runs as the victim; planting and checking stay with root, who can
        // read the 0700 home. The status is 1 for converted and 0 for refused, the other way round
        // from linkAs, and the note carries the error text back.
        const velmora::test::UserRun run = runAs(victim, [&](QByteArray& note) {
            ::setenv("TMPDIR", tmpDir.constData(), 1);
            QString error;
            const bool converted = convert(target, "NEW", error);
            note = error.toUtf8();
            return converted ? 1 : 0;
        });
        EXPECT_EQ(run.status, c.converted ? 1 : 0) << run.note.constData();
        if (!c.converted) {
            EXPECT_TRUE(run.note.startsWith(c.message)) << run.note.constData();
        }
        c.check(d);
        // Checked after each row, whatever its outcome: no run may change the content or the mode
        // of the victim's private file.
        EXPECT_EQ(get(home + "/private.txt"), "PRIVATE");
        EXPECT_EQ(modeOf(home + "/private.txt"), mode_t(0600));
        EXPECT_EQ(litter(d), QStringList());
        ::chmod(N(d).constData(), 0700); // so that the case folder can be removed
    }
}

} // namespace
