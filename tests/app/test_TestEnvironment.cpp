// Every test program must run with its home and XDG folders inside the build
// tree; a test that reached the real home could read or overwrite a user's
// settings file.
#include <QStandardPaths>
#include <QString>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

QString env(const char* name) {
    return QString::fromLocal8Bit(std::getenv(name));
}

TEST(TestEnvironment, HomeAndXdgFoldersLieInsideTheBuildTree) {
    const QString build = QStringLiteral(VELMORA_BINARY_DIR);
    for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME",
                             "XDG_RUNTIME_DIR", "TMPDIR"}) {
        EXPECT_TRUE(env(name).startsWith(build + QLatin1Char('/'))) << name;
    }
    EXPECT_TRUE(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                    .startsWith(build + QLatin1Char('/')));
    EXPECT_EQ(env("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

} // namespace
