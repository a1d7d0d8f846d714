// Network browsing is answered from the folder where the desktop mounts
// shares, $XDG_RUNTIME_DIR/gvfs (the test registration points XDG_RUNTIME_DIR
// into the build tree).
#include "common/WmiUtils.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// Checks that the network root and the answers about SMB browsing follow the environment and the
// file system at the time of the call. Each fixture test runs with a new, empty temporary folder
// as XDG_RUNTIME_DIR, so browsing is off until the test creates gvfs there. The last test sets up
// the variable by itself.
class RuntimeDir : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        // Must be read before the next line overwrites it; TearDown puts it back before m_dir is
        // destroyed and its folder removed.
        m_old = qEnvironmentVariable("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_dir.path().toLocal8Bit());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_old.toLocal8Bit()); }
    QTemporaryDir m_dir;
    QString m_old;
};

TEST_F(RuntimeDir, NetworkRootIsGvfsBelowTheRuntimeFolder) {
    EXPECT_EQ(NetworkRootPath(), m_dir.path() + "/gvfs");
    EXPECT_TRUE(IsBelowNetworkRoot(m_dir.path() + "/gvfs"));
    EXPECT_TRUE(IsBelowNetworkRoot(m_dir.path() + "/gvfs/smb-share:server=a,share=b/x/"));
    // Shares the root's leading characters, so a plain prefix comparison would wrongly accept it.
    EXPECT_FALSE(IsBelowNetworkRoot(m_dir.path() + "/gvfsx"));
    EXPECT_FALSE(IsBelowNetworkRoot(m_dir.path()));
    EXPECT_FALSE(IsBelowNetworkRoot(QString()));
}

TEST_F(RuntimeDir, BrowsingFollowsTheNetworkRoot) {
    EXPECT_FALSE(Smb1ClientInstalled());
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("gvfs"));
    // The same call now answers differently, so a result cached from the first would fail here.
    EXPECT_TRUE(Smb1ClientInstalled());
    EXPECT_TRUE(OptionalFeatureEnabled("smb1protocol-client"));
    EXPECT_TRUE(OptionalFeatureEnabled("SMB1Protocol"));
    // Names of features this system does not have.
    EXPECT_FALSE(OptionalFeatureEnabled("Microsoft-Hyper-V"));
    EXPECT_FALSE(OptionalFeatureEnabled(""));
}

TEST_F(RuntimeDir, AFileNamedGvfsIsNoNetworkRoot) {
    QFile f(m_dir.path() + "/gvfs");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    // The path exists, but only a folder counts.
    EXPECT_FALSE(Smb1ClientInstalled());
}

TEST(NetworkRoot, WithoutRuntimeFolderTheUsersRunFolderIsUsed) {
    const QByteArray old = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("XDG_RUNTIME_DIR");
    // The middle part depends on the user running the test, so only both ends are compared.
    EXPECT_TRUE(NetworkRootPath().startsWith("/run/user/"));
    EXPECT_TRUE(NetworkRootPath().endsWith("/gvfs"));
    qputenv("XDG_RUNTIME_DIR", old);
}

} // namespace
