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
        {".eps", "", false},                      // a hidden file named "eps"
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

namespace {

TEST(EpsFile, TheBoundingBoxOfTheHeaderAndWhoCutsTheFile) {
    struct Case {
        const char* Header;
        const char* Box; // "llx lly urx ury"; empty: none
    };
    const Case Cases[] = {
        {"%!PS-Adobe-3.0\n%%BoundingBox: 10 20 210 170\n%%EndComments\n", "10 20 210 170"},
        {"%!PS-Adobe-3.0\r%%BoundingBox:0 0 5 5\r", "0 0 5 5"},
        // The finer box wins, in either order; a broken one does not.
        {"%!PS\n%%BoundingBox: 10 20 210 170\n%%HiResBoundingBox: 10.5 20.25 209.75 169.5\n",
         "10.5 20.25 209.75 169.5"},
        {"%!PS\n%%HiResBoundingBox: 1.5 2 3 4\n%%BoundingBox: 1 2 3 4\n", "1.5 2 3 4"},
        {"%!PS\n%%HiResBoundingBox: 1 2 x 4\n%%BoundingBox: 1 2 3 4\n", "1 2 3 4"},
        {"%!PS\n%%BoundingBox: (atend)\n", ""},
        {"%!PS\n%%BoundingBox: 0 0 0 10\n", ""},
        {"%!PS\n%%BoundingBox: 0 0 10\n", ""},
        {"%!PS\n%%BoundingBox: -5 -5 5 5\n", "-5 -5 5 5"},
        {"%!PS\n%%BoundingBox: 0 0 nan 10\n", ""},
        {"%!PS\n%%BoundingBox: -inf 0 10 10\n", ""},
        {"%!PS\n%%BoundingBox: 0 0 1e300 10\n", ""},
        // Only the header counts.
        {"%!PS\n%%EndComments\n%%BoundingBox: 0 0 1 1\n", ""},
        {"%!PS\n/a 1 def\n%%BoundingBox: 0 0 1 1\n", ""},
        {"%%BoundingBox: 0 0 1 1\n", "0 0 1 1"},
        {"", ""},
    };
    for (const Case& C : Cases) {
        const std::optional<TEpsBox> Box = EpsBoundingBox(C.Header);
        const QString Got = Box ? QStringLiteral("%1 %2 %3 %4")
                                      .arg(Box->Llx)
                                      .arg(Box->Lly)
                                      .arg(Box->Urx)
                                      .arg(Box->Ury)
                                : QString();
        EXPECT_EQ(Got, QString::fromLatin1(C.Box)) << C.Header;
    }
    EXPECT_EQ(EpsCropProgram({10.5, 20.25, 209.75, 169.5}),
              "<< /PageSize [199.25 149.25] >> setpagedevice\n-10.5 -20.25 translate\n");

    // Ghostscript cuts what its own header check takes for EPS; for the rest
    // of our EPS files the program does it.
    EXPECT_TRUE(GsTakesAsEps("%!PS-Adobe-3.0 EPSF-3.0\n"));
    EXPECT_TRUE(GsTakesAsEps("%!PS-Adobe-3.0 EPSF\n"));
    EXPECT_TRUE(GsTakesAsEps(Dos));
    EXPECT_FALSE(GsTakesAsEps("%!PS-Adobe-3.0\n%%Title: EPSF\n"));
    EXPECT_FALSE(GsTakesAsEps("%!PS-Adobe-3.0 Resource EPSF-3.0\n")); // EPSF after byte 23
    EXPECT_FALSE(GsTakesAsEps(""));
}

} // namespace
