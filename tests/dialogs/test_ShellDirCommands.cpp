// The directory dialog's folder commands on real temporary trees, with the
// network root ($XDG_RUNTIME_DIR/gvfs) pointed into a temporary folder.
#include "dialogs/ShellDirCommands.h"

#include "common/WmiUtils.h"
#include "support/MountNamespace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

const QString kShare = QStringLiteral("smb-share:server=srv,share=pub");

bool writeFile(const QString& path) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write("share data") == 10;
}

// Points the network root below Dir for the test's lifetime.
class RuntimeDir {
public:
    explicit RuntimeDir(const QString& dir) : m_old(qgetenv("XDG_RUNTIME_DIR")) {
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(dir));
    }
    ~RuntimeDir() { qputenv("XDG_RUNTIME_DIR", m_old); }
    RuntimeDir(const RuntimeDir&) = delete;
    RuntimeDir& operator=(const RuntimeDir&) = delete;

private:
    QByteArray m_old;
};

// Every command on Path is refused, and the share's file is still there.
void expectAllRefused(const QString& path, const QString& shareFile) {
    SCOPED_TRACE(path.toStdString());
    for (const bool toTrash : {false, true}) {
        const TFolderCommandResult r = DeleteFolder(nullptr, path, toTrash);
        EXPECT_FALSE(r.Ok);
        EXPECT_TRUE(r.Text.startsWith("The network root and the shares in it cannot be changed"))
            << r.Text.toStdString();
    }
    EXPECT_FALSE(CreateFolder(path, "new").Ok);
    EXPECT_FALSE(QFileInfo::exists(path + "/new"));
    EXPECT_TRUE(QFileInfo(shareFile).isFile());
}

class NetworkRoot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_tmp.isValid());
        m_gvfs = m_tmp.filePath("gvfs");
        ASSERT_EQ(NetworkRootPath(), m_gvfs);
        ASSERT_TRUE(writeFile(m_gvfs + "/" + kShare + "/report.txt"));
        ASSERT_TRUE(writeFile(m_gvfs + "/" + kShare + "/docs/inner.txt"));
    }
    QTemporaryDir m_tmp;
    RuntimeDir m_runtime{m_tmp.path()};
    QString m_gvfs;
};

TEST_F(NetworkRoot, RootAndShareFoldersRefuseEveryCommand) {
    ASSERT_TRUE(QFile::link(m_tmp.path(), m_tmp.filePath("runtime-link")));
    const QString report = m_gvfs + "/" + kShare + "/report.txt";
    for (const QString& path :
         {m_gvfs, m_gvfs + "/", m_gvfs + "/" + kShare, m_tmp.filePath("runtime-link/gvfs"),
          m_gvfs + "/" + kShare + "/docs/../"})
        expectAllRefused(path, report);
}

TEST_F(NetworkRoot, FoldersInsideAShareAndElsewhereStayOpen) {
    ASSERT_TRUE(QFile::link(m_gvfs + "/" + kShare, m_tmp.filePath("link-to-share")));
    ASSERT_TRUE(QDir().mkpath(m_tmp.filePath("ordinary")));
    struct Case {
        const char* name;
        QString path;
    };
    const std::vector<Case> cases = {
        {"folder inside a share", m_gvfs + "/" + kShare + "/docs"},
        {"link to a share, judged as the link", m_tmp.filePath("link-to-share")},
        {"ordinary folder", m_tmp.filePath("ordinary")},
        {"name that only starts like the root", m_tmp.filePath("gvfs-other")},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(CheckFolderCommand(c.path).Ok) << c.name;

    const TFolderCommandResult made = CreateFolder(m_gvfs + "/" + kShare + "/docs", "a/b");
    EXPECT_TRUE(made.Ok);
    EXPECT_TRUE(QFileInfo(made.Path).isDir());
    const TFolderCommandResult gone = DeleteFolder(nullptr, m_gvfs + "/" + kShare + "/docs", false);
    EXPECT_TRUE(gone.Ok) << gone.Text.toStdString();
    EXPECT_EQ(gone.Text, QStringLiteral("3 directories with 1 files deleted!"));
    EXPECT_TRUE(QFileInfo(m_gvfs + "/" + kShare + "/report.txt").isFile());
}

TEST_F(NetworkRoot, NewFolderCannotClimbIntoTheRoot) {
    const TFolderCommandResult r = CreateFolder(m_gvfs + "/" + kShare + "/docs", "../../escape");
    EXPECT_FALSE(r.Ok);
    EXPECT_FALSE(QFileInfo::exists(m_gvfs + "/escape"));
    EXPECT_FALSE(CreateFolder(m_tmp.filePath("x"), "").Ok);
}

// Where each share is a mount of its own, deeper below the root.
TEST(NetworkShareMounts, AMountPointBelowTheRootIsRefused) {
    VELMORA_IN_PRIVATE_MOUNT_NAMESPACE();
    const QString dir = velmora::test::MountNamespaceDir();
    const RuntimeDir runtime(dir);
    const QString host = dir + "/gvfs/by-host/srv";
    ASSERT_TRUE(QDir().mkpath(host + "/pub"));
    ASSERT_TRUE(QDir().mkpath(host + "/plain"));
    ASSERT_TRUE(velmora::test::MountAt(host + "/pub")) << std::strerror(errno);
    ASSERT_TRUE(writeFile(host + "/pub/report.txt"));

    expectAllRefused(host + "/pub", host + "/pub/report.txt");
    EXPECT_TRUE(CheckFolderCommand(host + "/plain").Ok);
}

} // namespace
