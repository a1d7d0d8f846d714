// The run core: batches of files with the real Ghostscript over a temporary
// tree, the results it hands back in the order of the files, and the checks
// every front end makes before a run.
#include "conversion/RunPool.h"

#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsConversion.h"
#include "support/FakeGs.h"
#include "support/MountNamespace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Recorder : TRunObserver {
    QStringList started;
    std::vector<TFileResult> results;
    void FileStarted(std::size_t, const QString& F) override { started << F; }
    void FileDone(std::size_t Index, TFileResult&& R) override {
        EXPECT_EQ(Index, results.size()); // in the order of the files
        results.push_back(std::move(R));
    }
};

class RunPool : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        src = tmp.path() + "/Quell Ordner";
        dst = tmp.path() + "/pdf";
        ASSERT_TRUE(QDir().mkpath(src));
        ASSERT_TRUE(QDir().mkpath(dst));
        ps = MakePostScript();
        ASSERT_FALSE(ps.isEmpty());
    }
    // PostScript from groff, a real producer of it.
    QByteArray MakePostScript() {
        QProcess groff;
        groff.start("groff", {"-Tps"});
        groff.write(".TL\nVelmora run test\n.PP\nOne page of text.\n");
        groff.closeWriteChannel();
        groff.waitForFinished(30000);
        return groff.readAllStandardOutput();
    }
    void Write(const QString& name, const QByteArray& data) {
        QFile f(src + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    TRunSettings settings(const QString& dest, int jobs = 2) const {
        TRunSettings S;
        S.GsDir = "/usr";
        S.DestDir = dest;
        S.Profile = "printer";
        S.KeyLength = "128";
        S.TimeLimitMs = 60000;
        S.Jobs = jobs;
        return S;
    }
    TRunCounts run(const TRunSettings& S, const QStringList& files, Recorder& r) {
        TRunPool Pool(S, int(files.size()));
        return Pool.Convert(files, r);
    }
    QTemporaryDir tmp;
    QString src, dst;
    QByteArray ps;
    const QByteArray broken = "%!PS\n/undefinedoperator_xyz load\n";
};

TEST_F(RunPool, PatternsInOrderEveryMatchCountedAndEachResultItsNumbers) {
    Write("a.ps", ps);
    Write(".hidden.ps", ps);
    Write(" b.ps", ps); // a blank after ";" belongs to the next pattern
    Write("z-bad.ps", broken);
    QDir(src).mkdir("dir.ps");
    const QStringList files = BatchFiles(src, "a.ps; b.ps;*.ps");
    EXPECT_EQ(files, (QStringList{src + "/a.ps", src + "/ b.ps", src + "/ b.ps",
                                  src + "/.hidden.ps", src + "/a.ps", src + "/z-bad.ps"}));
    Recorder r;
    const TRunCounts counts = run(settings(dst), files, r);
    EXPECT_EQ(counts.Files, 6);
    EXPECT_EQ(counts.Converted, 5); // a.ps matched twice, counted twice
    EXPECT_EQ(r.started, files);
    ASSERT_EQ(r.results.size(), 6u);
    for (size_t i = 0; i < 5; ++i) {
        const TFileResult& R = r.results[i];
        EXPECT_EQ(R.End, TFileEnd::Converted) << R.Texts.join('\n').toStdString();
        EXPECT_EQ(R.Source, files[qsizetype(i)]);
        EXPECT_EQ(R.Pages, 1);
        // A file matched twice writes its PDF twice: the later one stays.
        bool writtenAgain = false;
        for (size_t later = i + 1; later < r.results.size(); ++later)
            writtenAgain = writtenAgain || r.results[later].Target == R.Target;
        if (!writtenAgain) {
            EXPECT_EQ(R.Bytes, QFileInfo(R.Target).size());
        }
        EXPECT_GT(R.Bytes, 1000);
        EXPECT_GT(R.Seconds, 0);
    }
    // A failure goes on to the next file and keeps what Ghostscript said.
    const TFileResult& bad = r.results[5];
    EXPECT_EQ(bad.End, TFileEnd::Failed);
    EXPECT_EQ(bad.Target, dst + "/z-bad.pdf");
    EXPECT_EQ(bad.Pages, 0);
    EXPECT_EQ(bad.Output.size(), 1);
    EXPECT_TRUE(bad.Output[0].contains("undefined")) << bad.Output[0].toStdString();
    EXPECT_EQ(bad.Errors.last(), FileErrorText(src + "/z-bad.ps"));
    EXPECT_FALSE(QFileInfo::exists(dst + "/dir.pdf"));
    EXPECT_TRUE(BatchFiles(src, "*.nix").isEmpty());
}

// All the batch's files decide, over the threads: one or two get one
// Ghostscript each, more a resident worker per thread.
TEST_F(RunPool, OnlyABatchWithEnoughFilesStartsAResidentWorker) {
    for (const char* name : {"a1.ps", "a2.ps", "b1.ps", "b2.ps", "b3.ps"})
        Write(name, ps);
    const struct {
        const char* pattern;
        int perFile, workers;
    } cases[] = {{"a*.ps", 2, 0}, {"*.ps", 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        velmora::test::RecordingGsDir gs;
        TRunSettings S = settings(dst, 1);
        S.GsDir = gs.path();
        Recorder r;
        const QStringList files = BatchFiles(src, c.pattern);
        EXPECT_EQ(run(S, files, r).Converted, files.size());
        EXPECT_EQ(gs.perFile(), c.perFile);
        EXPECT_EQ(gs.workers().size(), c.workers);
    }
}

TEST_F(RunPool, AFailedFileIsShownWithItsOddBytesOnOneLine) {
    const QByteArray name = "kaputt\xff\nneu.ps";
    const QByteArray native = EncodePath(src) + '/' + name;
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, broken.constData(), size_t(broken.size())), broken.size());
    ::close(fd);
    Recorder r;
    const QStringList files = BatchFiles(src, "kaputt*");
    ASSERT_EQ(files.size(), 1);
    EXPECT_EQ(EncodePath(files[0]), native); // handed over with its bytes
    EXPECT_EQ(run(settings(dst), files, r).Converted, 0);
    ASSERT_EQ(r.results.size(), 1u);
    const TFileResult& R = r.results[0];
    EXPECT_EQ(R.Errors.last(), FileErrorText(ShowablePath(DecodePath(native)))); // \xff and \n
    for (const QString& e : R.Errors)
        EXPECT_FALSE(HasUndecodableBytes(e)) << ShowablePath(e).toStdString();
}

// Files that fail one after the other for their folder are marked, all but
// the first, as repeating it, with the reason the folder gives; files that
// fail each for itself are not.
TEST_F(RunPool, AFolderThatTakesNoFileIsOneFailureWithItsReason) {
    for (const char* name : {"1.ps", "2.ps", "3.ps", "x.ps", "y.ps"})
        Write(name, name[0] == 'x' || name[0] == 'y' ? broken : ps);
    const QString gone = tmp.path() + "/weg";
    Recorder r;
    run(settings(gone), BatchFiles(src, "1.ps;2.ps;3.ps"), r);
    ASSERT_EQ(r.results.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(r.results[i].End, TFileEnd::FolderFailed) << i;
        EXPECT_EQ(r.results[i].FolderErrno, ENOENT) << i;
        EXPECT_EQ(r.results[i].Repeated, i > 0) << i;
    }
    EXPECT_TRUE(r.results[0].FirstError.startsWith("Fehler beim Anlegen der PDF-Datei!\r\n" + gone +
                                                   "/1.pdf"))
        << r.results[0].FirstError.toStdString();

    Recorder each;
    run(settings(dst), BatchFiles(src, "x.ps;y.ps"), each);
    ASSERT_EQ(each.results.size(), 2u);
    for (const TFileResult& R : each.results) {
        EXPECT_EQ(R.End, TFileEnd::Failed);
        EXPECT_FALSE(R.Repeated);
    }
}

// A destination on a read-only file system: it exists, yet no file can be
// made in it, for the superuser neither.
TEST_F(RunPool, AReadOnlyDestinationIsAFolderFailure) {
    VELMORA_IN_PRIVATE_MOUNT_NAMESPACE();
    for (const char* name : {"1.ps", "2.ps"})
        Write(name, ps);
    const QString readOnly = velmora::test::MountNamespaceDir() + "/nur-lesen";
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_EQ(::mount("velmora-test", QFile::encodeName(readOnly).constData(), "tmpfs", MS_RDONLY,
                      "size=1m"),
              0);
    Recorder r;
    EXPECT_EQ(run(settings(readOnly), BatchFiles(src, "*.ps"), r).Converted, 0);
    ASSERT_EQ(r.results.size(), 2u);
    EXPECT_EQ(r.results[0].End, TFileEnd::FolderFailed);
    EXPECT_EQ(r.results[0].FolderErrno, EROFS);
    EXPECT_TRUE(r.results[1].Repeated);
}

// The Ghostscript folder is usable when bin/gs is an executable file in it;
// otherwise the check names the program it tried.
TEST_F(RunPool, GhostscriptFolderIsCheckedForItsProgram) {
    const QString none = tmp.path() + "/kein-gs";
    const QString empty = tmp.path() + "/leer";
    const QString plain = tmp.path() + "/nicht-ausfuehrbar";
    ASSERT_TRUE(QDir().mkpath(empty) && QDir().mkpath(plain + "/bin"));
    QFile gs(plain + "/bin/gs");
    ASSERT_TRUE(gs.open(QIODevice::WriteOnly));
    gs.close();
    ASSERT_TRUE(QDir().mkpath(empty + "/bin/gs")); // a folder is no program
    EXPECT_EQ(GsProgramProblem(none), none + "/bin/gs");
    EXPECT_EQ(GsProgramProblem(empty), empty + "/bin/gs");
    EXPECT_EQ(GsProgramProblem(plain), plain + "/bin/gs");
    EXPECT_EQ(GsProgramProblem("/usr"), QString());
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
