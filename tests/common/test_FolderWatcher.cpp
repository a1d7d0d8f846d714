// The folder watcher with inotify and with the listing it falls back to on
// network shares: which files it reports and how often, a writer that pauses
// midway, and a folder that goes away. The watcher runs at a quicker pace
// than its default; nothing here asserts how fast a file is reported, and
// that a file is not reported is shown by a later one that is.
#include "common/FolderWatcher.h"

#include "common/NativePath.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

using namespace velmora::test;

namespace {

using TMethod = TFolderWatcher::TMethod;

// A listing several times a second. The quiet window is no shorter than
// that, so that a file written in one go is never seen half written twice.
constexpr TWatchTimings kTimings{250, 250, 30000};

// What the watcher reported, name by name.
struct Reports {
    QStringList names; // in the order reported, a name once per report
    std::vector<TReadyFile> files;
    int count(const QString& Name) const { return int(names.count(Name)); }
};

class FolderWatcherTest : public ::testing::TestWithParam<TMethod> {
protected:
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Path = Dir.filePath(QStringLiteral("watched"));
        ASSERT_TRUE(QDir().mkpath(Path));
        ASSERT_TRUE(writeFileBytes(Dir.filePath(QStringLiteral("ziel")), "%!PS Marke\n"));
    }

    QString file(const QString& Name) const { return Path + u'/' + Name; }

    void start(TFolderWatcher& Watcher) {
        QString Error;
        ASSERT_TRUE(Watcher.Start(Error, GetParam() == TMethod::Inotify)) << Error.toStdString();
        ASSERT_EQ(Watcher.Method(), GetParam()) << Watcher.InotifyFailure().toStdString();
    }

    static void take(TFolderWatcher& Watcher, Reports& R) {
        for (TReadyFile& F : Watcher.Wait(50)) {
            R.names << F.Name;
            R.files.push_back(F);
        }
    }

    // Collects reports until Done holds or a minute has passed.
    static void collect(TFolderWatcher& Watcher, Reports& R, const std::function<bool()>& Done) {
        QElapsedTimer Timer;
        Timer.start();
        while (!Done() && !Watcher.Gone() && Timer.elapsed() < 60000)
            take(Watcher, R);
    }

    // Collects until Done holds, and then until a marker put in afterwards
    // is reported: a link, which is complete only once it has stayed the
    // same for the quiet window (or from one listing to the next). Whatever
    // the watcher would still report of the files before it, a second
    // report of one of them or one still open for writing taken as quiet, it
    // reports by then. The marker is taken out of the reports and the folder.
    void collectAndMark(TFolderWatcher& Watcher, Reports& R, const std::function<bool()>& Done) {
        collect(Watcher, R, Done);
        const QString Marker = QStringLiteral("marke%1.ps").arg(++FMarkers);
        ASSERT_TRUE(QFile::link(Dir.filePath(QStringLiteral("ziel")), file(Marker)));
        collect(Watcher, R, [&] { return R.count(Marker) > 0; });
        ASSERT_EQ(R.count(Marker), 1) << "the marker never came";
        const qsizetype At = R.names.indexOf(Marker);
        R.names.removeAt(At);
        R.files.erase(R.files.begin() + At);
        ASSERT_TRUE(QFile::remove(file(Marker)));
    }

    QTemporaryDir Dir;
    QString Path;

private:
    int FMarkers = 0;
};

TEST_P(FolderWatcherTest, EachVersionOfARegularFileIsReportedOnce) {
    ASSERT_TRUE(writeFileBytes(file(QStringLiteral("vorher.ps")), "%!PS\n"));
    ASSERT_TRUE(QDir(Path).mkdir(QStringLiteral("unterordner")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(file(QStringLiteral("fifo.ps"))).constData(), 0600), 0);
    TFolderWatcher Watcher(Path, kTimings);
    start(Watcher);

    Reports R;
    collectAndMark(Watcher, R, [&] { return R.count(QStringLiteral("vorher.ps")) > 0; });
    EXPECT_EQ(R.names, QStringList{QStringLiteral("vorher.ps")}) << "there at the start";
    TFileVersion Before;
    ASSERT_TRUE(FileVersionOf(file(QStringLiteral("vorher.ps")), Before));
    EXPECT_EQ(R.files.front().Version, Before);

    // New files (one whose name is not UTF-8), a link to one, a file moved
    // in, and one written again; a file only read or opened for writing
    // without a change is not news.
    const QString Odd = DecodePath("ung\xfcltig.ps");
    ASSERT_TRUE(writeFileBytes(file(QStringLiteral("neu.ps")), "%!PS neu\n"));
    ASSERT_TRUE(writeFileBytes(file(Odd), "%!PS\n"));
    ASSERT_TRUE(QFile::link(file(QStringLiteral("neu.ps")), file(QStringLiteral("link.ps"))));
    ASSERT_TRUE(writeFileBytes(Dir.filePath(QStringLiteral("temp")), "%!PS verschoben\n"));
    ASSERT_TRUE(
        QFile::rename(Dir.filePath(QStringLiteral("temp")), file(QStringLiteral("rein.ps"))));
    ASSERT_TRUE(writeFileBytes(file(QStringLiteral("vorher.ps")), "%!PS wieder geschrieben\n"));
    readFileBytes(file(QStringLiteral("rein.ps")));
    const int Fd = ::open(QFile::encodeName(file(QStringLiteral("rein.ps"))).constData(), O_WRONLY);
    ASSERT_GE(Fd, 0);
    ::close(Fd);
    R = {};
    collectAndMark(Watcher, R, [&] {
        return R.count(QStringLiteral("neu.ps")) && R.count(QStringLiteral("link.ps")) &&
               R.count(QStringLiteral("rein.ps")) && R.count(QStringLiteral("vorher.ps")) &&
               R.count(Odd);
    });
    EXPECT_EQ(R.count(Odd), 1) << "the name by its bytes";
    for (const char* Name : {"neu.ps", "link.ps", "rein.ps", "vorher.ps"})
        EXPECT_EQ(R.count(QString::fromLatin1(Name)), 1)
            << Name << ": " << R.names.join(u' ').toStdString();
    EXPECT_EQ(R.names.size(), 5) << R.names.join(u' ').toStdString();

    // Gone and back under the same name: new again.
    ASSERT_TRUE(QFile::remove(file(QStringLiteral("neu.ps"))));
    Watcher.Wait(100);
    ASSERT_TRUE(writeFileBytes(file(QStringLiteral("neu.ps")), "%!PS neu\n"));
    R = {};
    collectAndMark(Watcher, R, [&] { return R.count(QStringLiteral("neu.ps")) > 0; });
    EXPECT_EQ(R.count(QStringLiteral("neu.ps")), 1) << R.names.join(u' ').toStdString();
    EXPECT_FALSE(Watcher.Gone());
}

// A writer that stops for longer than the quiet window midway: with inotify
// the file is taken when it is closed, in full, and only then.
TEST_P(FolderWatcherTest, AWriterThatPausesIsWaitedFor) {
    if (GetParam() == TMethod::Polling)
        GTEST_SKIP()
            << "a listing sees only size and time; a pause longer than a listing ends the file";
    TFolderWatcher Watcher(Path, kTimings);
    start(Watcher);
    const int Fd = ::open(QFile::encodeName(file(QStringLiteral("langsam.ps"))).constData(),
                          O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::write(Fd, "%!PS erste Hälfte\n", 19), 19);
    Reports R;
    // The marker, newer than the half-written file, has been quiet for the
    // window: so has that file, and it is still not taken.
    collectAndMark(Watcher, R, [] { return true; });
    EXPECT_TRUE(R.names.isEmpty())
        << "taken while still open: " << R.names.join(u' ').toStdString();
    ASSERT_EQ(::write(Fd, "zweite Hälfte\n", 15), 15);
    ASSERT_EQ(::close(Fd), 0);
    collect(Watcher, R, [&] { return !R.names.isEmpty(); });
    ASSERT_EQ(R.names, QStringList{QStringLiteral("langsam.ps")});
    EXPECT_EQ(R.files.front().Version.Size, 34);
}

TEST_P(FolderWatcherTest, AFolderRemovedOrReplacedEndsTheWatch) {
    for (bool Replace : {false, true}) {
        TFolderWatcher Watcher(Path, kTimings);
        start(Watcher);
        if (Replace) {
            ASSERT_TRUE(QDir().rename(Path, Path + QStringLiteral(".alt")));
            ASSERT_TRUE(QDir().mkpath(Path));
        } else {
            ASSERT_TRUE(QDir(Path).removeRecursively());
        }
        Reports R;
        collect(Watcher, R, [&] { return Watcher.Gone(); });
        EXPECT_TRUE(Watcher.Gone()) << (Replace ? "replaced" : "removed");
        QDir(Path + QStringLiteral(".alt")).removeRecursively();
        QDir().mkpath(Path);
    }
}

INSTANTIATE_TEST_SUITE_P(Methods, FolderWatcherTest,
                         ::testing::Values(TMethod::Inotify, TMethod::Polling),
                         [](const auto& Info) {
                             return Info.param == TMethod::Inotify ? "Inotify" : "Polling";
                         });

// A folder that cannot be opened is refused at the start, with the reason.
TEST(FolderWatcher, AFolderThatIsNotThereCannotBeWatched) {
    TFolderWatcher Watcher(QStringLiteral("/nonexistent/velmora"));
    QString Error;
    EXPECT_FALSE(Watcher.Start(Error));
    EXPECT_FALSE(Error.isEmpty());
}

} // namespace
