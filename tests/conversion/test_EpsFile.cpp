// Which files --eps-crop cuts to their bounding box: EPS by name, by the
// first line of the DSC header, or by the header of a DOS EPS binary file.
#include "conversion/EpsFile.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace velmora::test;

namespace {

const QByteArray Dos("\xC5\xD0\xD3\xC6\x1e\x00\x00\x00", 8);

TEST(EpsFile, ByNameFirstLineOrDosHeader) {
    struct Case {
        const char* Name;
        QByteArray Start;
        bool Eps;
    };
    const Case Cases[] = {
        {"bild.eps", "%!PS\n", true},
        {"BILD.EPS", "", true},
        {"b.Epsf", "", true},
        {"b.epsi", "", true},
        {"/ordner.eps/bild.ps", "%!PS\n", false}, // the folder's name says nothing
        {".eps", "", false},                       // a hidden file named "eps"
        {"bild.eps.ps", "%!PS-Adobe-3.0\n", false},
        {"bild.ps", "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 1 1\n", true},
        {"bild.ps", "%!PS-Adobe-2.0 EPSF-1.2\r\n", true},
        {"bild", "%!PS-Adobe-3.0 EPSF-3.0", true}, // the whole file
        {"bild.ps", "%!PS-Adobe-3.0 EPSF-3.0 extra\n", true},
        {"bild.ps", "%!PS-Adobe-3.0\n%%Title: EPSF-3.0\n", false},
        {"bild.ps", "%!PS-Adobe-3.0 EPSF\n", false},
        {"bild.ps", "%!PS-Adobe-3.0 EPSF-3.0x\n", false},
        {"bild.ps", "%!PS-Adobe-3.0  EPSF-3.0\n", false},
        {"bild.ps", " %!PS-Adobe-3.0 EPSF-3.0\n", false},
        {"bild.ps", "%!PS-Adobe-10.0 EPSF-3.0\n", false},
        {"bild.ps", "%!PS\n%!PS-Adobe-3.0 EPSF-3.0\n", false}, // first line only
        {"bild.bin", Dos + "%!PS-Adobe-3.0 EPSF-3.0\n", true},
        {"bild.bin", Dos.left(4), true},
        {"bild.bin", Dos.left(3), false},
        {"bild.bin", QByteArray("\xC6\xD3\xD0\xC5", 4), false}, // the bytes the other way round
        {"bild.ps", "", false},
    };
    for (const Case& C : Cases)
        EXPECT_EQ(IsEps(QString::fromUtf8(C.Name), C.Start), C.Eps)
            << C.Name << " " << C.Start.toStdString();
}

TEST(EpsFile, ReadsTheOpenFileFromItsStartAndLeavesItsOffset) {
    QTemporaryDir Dir;
    const QString Path = Dir.filePath(QStringLiteral("datei.ps"));
    ASSERT_TRUE(writeFileBytes(Path, Dos + QByteArray(4000, ' ')));
    const int Fd = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(Fd, 0);
    ASSERT_EQ(::lseek(Fd, 100, SEEK_SET), 100);
    EXPECT_TRUE(IsEpsFile(Path, Fd));
    EXPECT_EQ(::lseek(Fd, 0, SEEK_CUR), 100);
    ::close(Fd);
    // An empty file, and one that cannot be read, are EPS by their names only.
    ASSERT_TRUE(writeFileBytes(Path, ""));
    const int Empty = ::open(QFile::encodeName(Path).constData(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(IsEpsFile(Path, Empty));
    ::close(Empty);
    EXPECT_TRUE(IsEpsFile(QStringLiteral("x.eps"), -1));
}

} // namespace
