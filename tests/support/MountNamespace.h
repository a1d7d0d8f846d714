#pragma once
// Tests that mount file systems run in a private mount namespace, so that no
// mount outlives the test and nothing outside it ever sees one. The test
// program runs the calling test again under `unshare -m --propagation
// private`; the child does the mounting and the checks, the parent only
// reports the child's result.
#include <QString>

namespace velmora::test {

struct MountNamespaceRun {
    enum State { Inside, Skipped, Finished } state = Skipped;
    QString text; // Skipped: why; Finished: the child's output
    int exitCode = -1;
};

// Inside the child: returns Inside. Otherwise runs TestFilter (a GoogleTest
// filter naming the calling test) in a child and returns Finished, or
// Skipped when this user cannot make mounts or unshare is missing.
MountNamespaceRun RunInPrivateMountNamespace(const QString& TestFilter);

// The child's scratch folder: made and removed by the parent, outside the
// namespace, so no mount point is ever left behind in it.
QString MountNamespaceDir();

// Mounts a small tmpfs (Source empty) or binds Source at Target. True on success.
bool MountAt(const QString& Target, const QString& Source = QString());

} // namespace velmora::test

// The first statement of a mounting test: in the parent it checks the
// child's outcome and returns; in the child the test goes on.
#define VELMORA_IN_PRIVATE_MOUNT_NAMESPACE()                                                       \
    do {                                                                                           \
        const auto* info_ = ::testing::UnitTest::GetInstance()->current_test_info();               \
        const auto run_ = velmora::test::RunInPrivateMountNamespace(                               \
            QString::fromStdString(std::string(info_->test_suite_name()) + "." + info_->name()));  \
        if (run_.state == velmora::test::MountNamespaceRun::Skipped)                               \
            GTEST_SKIP() << run_.text.toStdString();                                               \
        if (run_.state == velmora::test::MountNamespaceRun::Finished) {                            \
            EXPECT_EQ(run_.exitCode, 0) << run_.text.toStdString();                                \
            return;                                                                                \
        }                                                                                          \
    } while (false)
