// The two Debian packages CPack makes of the build: what each holds and
// depends on, that lintian finds nothing to say, and that the command-line
// converter unpacked from its package alone converts a real PostScript file
// without loading any library of the desktop.
#include "conversion/PdfCrypt.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <memory>

using namespace velmora::test;

namespace {

const QString BuildDir = QStringLiteral(VELMORA_BINARY_DIR);
const QString Prefix = QStringLiteral(VELMORA_INSTALL_PREFIX);

ProgramRun run(const QString& Program, const QStringList& Args) {
    ensureCoreApplication();
    return runProgram(Program, Args);
}

// A library of the desktop: Qt's widget and graphics modules, OpenGL, X.
const QRegularExpression DesktopLibrary(QStringLiteral(
    "^(libQt6(Widgets|Gui|OpenGL\\w*)|libGL\\w*|libEGL|libOpenGL|libX\\w*|libxcb\\w*)\\.so"));

// The files of a package, relative to its root ("usr/bin/velmora-cli").
QStringList filesBelow(const QString& Root) {
    QStringList Files;
    QDirIterator It(Root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (It.hasNext())
        Files << QDir(Root).relativeFilePath(It.next());
    Files.sort();
    return Files;
}

struct Package {
    QString deb;  // the .deb file
    QString root; // where it was unpacked, by itself
};

// Both packages are built once for all tests; each is unpacked into a root
// of its own, so that nothing of one can stand in for the other.
class DebianPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Work = std::make_unique<QTemporaryDir>();
        const ProgramRun Cpack = run(
            QStringLiteral("cpack"),
            {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
             BuildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), Work->path()});
        CpackLog = Cpack.out + Cpack.err;
        if (Cpack.exitCode != 0)
            return;
        for (const QString& Name : {QStringLiteral("velmora"), QStringLiteral("velmora-cli")}) {
            const QString Deb = Work->filePath(
                QStringLiteral("%1_%2_amd64.deb").arg(Name, QStringLiteral(VELMORA_TEST_VERSION)));
            const QString Root = Work->filePath(QStringLiteral("root-") + Name);
            if (QFileInfo::exists(Deb) &&
                run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root}).exitCode == 0)
                Packages[Name] = Package{Deb, Root};
        }
    }
    static void TearDownTestSuite() {
        Packages.clear();
        Work.reset();
    }

    void SetUp() override { ASSERT_EQ(Packages.size(), 2) << CpackLog.constData(); }

    static QString field(const QString& Name, const char* Field) {
        return QString::fromUtf8(
                   run(QStringLiteral("dpkg-deb"),
                       {QStringLiteral("-f"), Packages[Name].deb, QString::fromLatin1(Field)})
                       .out)
            .trimmed();
    }

    static inline std::unique_ptr<QTemporaryDir> Work;
    static inline QMap<QString, Package> Packages;
    static inline QByteArray CpackLog;
};

TEST_F(DebianPackages, EachHoldsItsOwnPartsAndTheDocumentation) {
    const QString Usr = Prefix.mid(1);
    QStringList Cli{Usr + "/bin/velmora-cli",
                    Usr + "/bin/velmora-join-reports",
                    Usr + "/" VELMORA_INSTALL_LIBDIR "/velmora-cli/velmora-qpdf.so",
                    Usr + "/lib/systemd/user/velmora-watch@.service",
                    Usr + "/share/doc/velmora-cli/changelog.gz",
                    Usr + "/share/doc/velmora-cli/copyright",
                    Usr + "/share/man/man1/velmora-cli.1.gz",
                    Usr + "/share/man/man1/velmora-join-reports.1.gz"};
    Cli.sort();
    EXPECT_EQ(filesBelow(Packages["velmora-cli"].root), Cli) << "nothing of the desktop";

    QStringList Window{Usr + "/bin/velmora",
                       Usr + "/" VELMORA_INSTALL_LIBDIR "/velmora/velmora-qpdf.so",
                       Usr + "/share/applications/velmora.desktop",
                       Usr + "/share/doc/velmora/changelog.gz",
                       Usr + "/share/doc/velmora/copyright",
                       Usr + "/share/icons/hicolor/scalable/apps/velmora.svg",
                       Usr + "/share/locale/de/LC_MESSAGES/default.mo",
                       Usr + "/share/locale/de/LC_MESSAGES/dialogs.mo",
                       Usr + "/share/man/man1/velmora.1.gz",
                       Usr + "/share/metainfo/" VELMORA_APPSTREAM_ID ".metainfo.xml"};
    Window.sort();
    EXPECT_EQ(filesBelow(Packages["velmora"].root), Window);

    for (const QString& Name : Packages.keys()) {
        const QString Doc = Packages[Name].root + Prefix + QStringLiteral("/share/doc/") + Name;
        QFile Copyright(Doc + QStringLiteral("/copyright"));
        ASSERT_TRUE(Copyright.open(QIODevice::ReadOnly)) << Name.toStdString();
        const QByteArray Text = Copyright.readAll();
        EXPECT_TRUE(Text.startsWith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"));
        EXPECT_TRUE(Text.contains("\nLicense: GPL-3+\n")) << Name.toStdString();
        EXPECT_TRUE(Text.contains("/usr/share/common-licenses/GPL-3")) << Name.toStdString();

        // gzip -n: neither a name nor a time stamp in the header, so the
        // package is the same from build to build.
        QFile Changelog(Doc + QStringLiteral("/changelog.gz"));
        ASSERT_TRUE(Changelog.open(QIODevice::ReadOnly)) << Name.toStdString();
        const QByteArray Header = Changelog.read(10);
        ASSERT_EQ(Header.size(), 10);
        EXPECT_EQ(Header.left(2), QByteArray("\x1f\x8b"));
        EXPECT_EQ(Header[3] & 0x08, 0) << "file name stored";
        EXPECT_EQ(Header.mid(4, 4), QByteArray(4, '\0')) << "time stamp stored";
        const ProgramRun Entry =
            run(QStringLiteral("sh"),
                {QStringLiteral("-c"),
                 QStringLiteral("gzip -dc \"$0\" | dpkg-parsechangelog -l - -S Version"),
                 Changelog.fileName()});
        EXPECT_EQ(QString::fromUtf8(Entry.out).trimmed(), field(Name, "Version"))
            << Name.toStdString();
    }
}

TEST_F(DebianPackages, ControlFieldsNameWhatEachNeeds) {
    struct Case {
        const char* package;
        QStringList needs;
        QStringList never;
    };
    const QStringList Desktop{"libqt6widgets6", "libqt6gui6", "qt6-qpa-plugins",
                              "libgl1",         "libx11-6",   "velmora"};
    const Case Cases[] = {
        // The window carries its own copy of the conversion core.
        {"velmora",
         {"ghostscript", "libqt6widgets6", "libqt6gui6", "libqt6core6", "qt6-qpa-plugins",
          "libqt6svg6"},
         {"velmora-cli"}},
        {"velmora-cli", {"ghostscript", "libqt6core6", "libc6"}, Desktop},
    };
    for (const Case& C : Cases) {
        const QString Name = QString::fromLatin1(C.package);
        EXPECT_EQ(field(Name, "Package"), Name);
        EXPECT_EQ(field(Name, "Version"), QStringLiteral(VELMORA_TEST_VERSION)) << C.package;
        EXPECT_EQ(field(Name, "Section"), QStringLiteral("graphics")) << C.package;
        EXPECT_EQ(field(Name, "Priority"), QStringLiteral("optional")) << C.package;
        EXPECT_FALSE(field(Name, "Maintainer").contains(QStringLiteral("localhost"))) << C.package;
        QStringList Depends;
        for (const QString& Item : field(Name, "Depends").split(u','))
            Depends << Item.trimmed().section(u' ', 0, 0);
        for (const QString& Need : C.needs)
            EXPECT_TRUE(Depends.contains(Need)) << C.package << " lacks " << Need.toStdString();
        for (const QString& Never : C.never)
            EXPECT_FALSE(Depends.contains(Never)) << C.package << " needs " << Never.toStdString();
    }
    // A batch spread over several machines needs GNU parallel and rsync.
    EXPECT_EQ(field(QStringLiteral("velmora-cli"), "Suggests"), QStringLiteral("parallel, rsync"));
    // Qt's own texts in the user's language, wanted but not needed.
    EXPECT_TRUE(field(QStringLiteral("velmora"), "Recommends")
                    .contains(QStringLiteral("qt6-translations-l10n")));
}

TEST_F(DebianPackages, LintianFindsNoErrorAndNoWarning) {
    for (const QString& Name : Packages.keys()) {
        const ProgramRun Lintian =
            run(QStringLiteral("lintian"),
                {QStringLiteral("--fail-on"), QStringLiteral("error,warning"),
                 QStringLiteral("--info"), QStringLiteral("--pedantic"), Packages[Name].deb});
        EXPECT_EQ(Lintian.exitCode, 0) << Name.toStdString() << ":\n"
                                       << Lintian.out.constData() << Lintian.err.constData();
        static const QRegularExpression ErrorOrWarning(QStringLiteral("^[EW]: "),
                                                       QRegularExpression::MultilineOption);
        EXPECT_FALSE(QString::fromUtf8(Lintian.out).contains(ErrorOrWarning))
            << Name.toStdString() << ":\n"
            << Lintian.out.constData();
    }
}

TEST_F(DebianPackages, UnpackedCliConvertsWithoutAnyDesktopLibrary) {
    const QString Cli = Packages["velmora-cli"].root + Prefix + QStringLiteral("/bin/velmora-cli");
    const ProgramRun Version = run(Cli, {QStringLiteral("--version")});
    EXPECT_EQ(Version.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(Version.out),
              QStringLiteral("velmora-cli " VELMORA_TEST_VERSION "\n"));
    EXPECT_TRUE(run(QStringLiteral("file"), {Cli}).out.contains("stripped"));
    EXPECT_FALSE(run(QStringLiteral("file"), {Cli}).out.contains("not stripped"));

    QTemporaryDir Dirs;
    const QString Src = Dirs.filePath(QStringLiteral("src"));
    const QString Dst = Dirs.filePath(QStringLiteral("pdf"));
    ASSERT_TRUE(QDir().mkpath(Src) && QDir().mkpath(Dst));
    ASSERT_TRUE(makeSamplePostScript(Src + QStringLiteral("/sample.ps")));
    const ProgramRun Convert =
        run(Cli, {QStringLiteral("-s"), Src, QStringLiteral("-d"), Dst, QStringLiteral("-g"),
                  QStringLiteral("/usr"), QStringLiteral("sample.ps")});
    ASSERT_EQ(Convert.exitCode, 0) << Convert.out.constData() << Convert.err.constData();
    const ProgramRun Info = run(QStringLiteral("pdfinfo"), {Dst + QStringLiteral("/sample.pdf")});
    ASSERT_EQ(Info.exitCode, 0) << Info.err.constData();
    EXPECT_TRUE(
        QString::fromUtf8(Info.out).contains(QRegularExpression(QStringLiteral("\nPages: +2\n"))))
        << Info.out.constData();

    // ldd lists every library the program loads, those of its libraries too;
    // libqpdf comes with the module the program loads for a run.
    const QString Module = Packages["velmora-cli"].root + Prefix +
                           QStringLiteral("/" VELMORA_INSTALL_LIBDIR) +
                           QStringLiteral("/velmora-cli/velmora-qpdf.so");
    for (const QString& Binary : {Cli, Module}) {
        const ProgramRun Ldd = run(QStringLiteral("ldd"), {Binary});
        ASSERT_EQ(Ldd.exitCode, 0) << Ldd.err.constData();
        const QStringList Lines = QString::fromUtf8(Ldd.out).split(u'\n', Qt::SkipEmptyParts);
        EXPECT_GE(Lines.size(), 5);
        bool Core = false, Qpdf = false;
        for (const QString& Line : Lines) {
            const QString Library = QFileInfo(Line.trimmed().section(u' ', 0, 0)).fileName();
            Core = Core || Library.startsWith(QStringLiteral("libQt6Core.so"));
            Qpdf = Qpdf || Library.startsWith(QStringLiteral("libqpdf.so"));
            EXPECT_FALSE(DesktopLibrary.match(Library).hasMatch()) << Line.toStdString();
        }
        EXPECT_TRUE(Core) << Ldd.out.constData();
        EXPECT_EQ(Qpdf, Binary == Module) << Ldd.out.constData();
    }
}

TEST_F(DebianPackages, WindowLoadsLibqpdfFromItsOwnModule) {
    // The window links no libqpdf; its package has the module the window
    // looks for, and the module brings libqpdf.
    const QString Gui = Packages["velmora"].root + Prefix + QStringLiteral("/bin/velmora");
    const QString Module = PdfLibraryModule(Gui);
    ASSERT_TRUE(QFileInfo(Module).isFile()) << Module.toStdString();
    for (const QString& Binary : {Gui, Module}) {
        const ProgramRun Ldd = run(QStringLiteral("ldd"), {Binary});
        ASSERT_EQ(Ldd.exitCode, 0) << Ldd.err.constData();
        EXPECT_EQ(Ldd.out.contains("libqpdf.so"), Binary == Module) << Ldd.out.constData();
    }
}

TEST_F(DebianPackages, WindowFindsItsCataloguesWhereThePackagePutsThem) {
    // The programs look for their catalogues in the folder built into them;
    // the package must put them exactly there.
    const QString Root = Packages["velmora"].root;
    const QString LocaleDir = QStringLiteral(VELMORA_INSTALL_LOCALEDIR);
    EXPECT_TRUE(QFileInfo::exists(Root + LocaleDir + QStringLiteral("/de/LC_MESSAGES/dialogs.mo")));
    QFile Gui(Root + Prefix + QStringLiteral("/bin/velmora"));
    ASSERT_TRUE(Gui.open(QIODevice::ReadOnly));
    // (held as a UTF-16 literal)
    const QByteArray Utf16(reinterpret_cast<const char*>(LocaleDir.utf16()), LocaleDir.size() * 2);
    EXPECT_TRUE(Gui.readAll().contains(Utf16));
}

} // namespace
