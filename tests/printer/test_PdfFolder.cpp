// The PDF folder of the print queue: made private when missing, refused when
// it is not the user's, a PDF placed under a name no file has, and the job
// log kept to one line per job and to its bound.
#include "printer/JobLog.h"
#include "printer/PdfFolder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

class PdfFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_root = QDir::currentPath() + QStringLiteral("/folder-test");
        QDir(m_root).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(m_root));
    }
    mode_t modeOf(const QString& path) {
        struct stat st {};
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    QString m_root;
};

TEST_F(PdfFolderTest, MissingFolderIsMadePrivateAndAnotherOwnersRefused) {
    TPdfFolder folder;
    QString error;
    ASSERT_TRUE(folder.Open(m_root + QStringLiteral("/PDF"), ::geteuid(), error))
        << error.toStdString();
    EXPECT_EQ(modeOf(m_root + QStringLiteral("/PDF")), 0700u);

    // A link to a folder is followed, and the folder's owner decides.
    ASSERT_EQ(::symlink("PDF", QFile::encodeName(m_root + QStringLiteral("/link")).constData()), 0);
    TPdfFolder mine, theirs;
    EXPECT_TRUE(mine.Open(m_root + QStringLiteral("/link"), ::geteuid(), error));
    EXPECT_FALSE(theirs.Open(m_root + QStringLiteral("/link"), ::geteuid() + 1, error));
    EXPECT_TRUE(error.contains(QStringLiteral("gehört nicht Ihnen"))) << error.toStdString();

    // A file is no folder, and a missing parent is not made.
    writeFileBytes(m_root + QStringLiteral("/file"), "x");
    TPdfFolder file, deep;
    EXPECT_FALSE(file.Open(m_root + QStringLiteral("/file"), ::geteuid(), error));
    EXPECT_FALSE(deep.Open(m_root + QStringLiteral("/a/b"), ::geteuid(), error));
    EXPECT_FALSE(QFile::exists(m_root + QStringLiteral("/a")));
}

TEST_F(PdfFolderTest, PlacedPdfsNeverReplaceAFile) {
    TPdfFolder folder;
    QString error;
    ASSERT_TRUE(folder.Open(m_root, ::geteuid(), error));
    const QString work = m_root + QStringLiteral("/work");
    ASSERT_TRUE(QDir().mkpath(work));
    const int workFd = ::open(QFile::encodeName(work).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(workFd, 0);
    // Taken names: the plain one, a link and a folder under the next two.
    writeFileBytes(m_root + QStringLiteral("/Brief.pdf"), "alt");
    ASSERT_EQ(::symlink("/etc/passwd",
                        QFile::encodeName(m_root + QStringLiteral("/Brief-7.pdf")).constData()),
              0);
    ASSERT_TRUE(QDir().mkpath(m_root + QStringLiteral("/Brief-7-2.pdf")));
    writeFileBytes(work + QStringLiteral("/job.pdf"), "neu");
    QByteArray placed;
    ASSERT_TRUE(folder.Place(workFd, "job.pdf", QStringLiteral("Brief"), 7, placed, error))
        << error.toStdString();
    EXPECT_EQ(placed, QByteArray("Brief-7-3.pdf"));
    EXPECT_EQ(readFileBytes(m_root + QStringLiteral("/Brief-7-3.pdf")), QByteArray("neu"));
    EXPECT_EQ(readFileBytes(m_root + QStringLiteral("/Brief.pdf")), QByteArray("alt"));
    EXPECT_EQ(pathFingerprint(m_root + QStringLiteral("/Brief-7.pdf")),
              QByteArray("link:/etc/passwd"));
    // Nothing to move: an error, not a loop over the names.
    EXPECT_FALSE(folder.Place(workFd, "job.pdf", QStringLiteral("Brief"), 7, placed, error));
    EXPECT_FALSE(error.isEmpty());
    ::close(workFd);
}

TEST_F(PdfFolderTest, JobLogKeepsOneLinePerJobAndItsBound) {
    const int fd = ::open(QFile::encodeName(m_root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    const QDateTime when(QDate(2026, 3, 4), QTime(5, 6, 7));
    const QString line = TJobLog::Line(when, 12, QStringLiteral("Zwei\nZeilen\x1b[31m"),
                                       QStringLiteral("nicht gedruckt:\r\nGrund"));
    EXPECT_EQ(line,
              QStringLiteral("2026-03-04 05:06:07 Auftrag 12 \u201eZwei Zeilen\\x1b[31m\u201c: "
                             "nicht gedruckt: Grund"));
    ASSERT_TRUE(TJobLog::Append(fd, line));
    const QString log = m_root + u'/' + QLatin1String(JobLogName);
    EXPECT_EQ(modeOf(log), 0600u);

    // Past the bound the log starts anew, the old one kept once.
    const QString filler(1000, u'x');
    for (qint64 written = 0; written <= TJobLog::MaxBytes * 2; written += filler.size() + 1)
        ASSERT_TRUE(TJobLog::Append(fd, filler));
    EXPECT_LE(QFileInfo(log).size(), TJobLog::MaxBytes + filler.size() + 1);
    EXPECT_LE(QFileInfo(m_root + u'/' + QLatin1String(JobLogOldName)).size(),
              TJobLog::MaxBytes + filler.size() + 1);

    // A link in the log's place is not written through.
    QFile::remove(log);
    const QString elsewhere = m_root + QStringLiteral("/elsewhere");
    writeFileBytes(elsewhere, "keep");
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(log).constData()), 0);
    EXPECT_FALSE(TJobLog::Append(fd, line));
    EXPECT_EQ(readFileBytes(elsewhere), QByteArray("keep"));
    ::close(fd);
}

} // namespace
