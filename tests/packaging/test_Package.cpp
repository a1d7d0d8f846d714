// The installed layout and the Debian package: what `cmake --install` puts
// where, that the desktop entry, icon and man page are valid, that the
// package names its run-time needs, and that the programs run from it.
#include "support/CliRunner.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

using namespace velmora::test;

namespace {

const QString BuildDir = QStringLiteral(VELMORA_BINARY_DIR);
const QString SourceDir = QStringLiteral(VELMORA_SOURCE_DIR);

ProgramRun run(const QString& Program, const QStringList& Args) {
    ensureCoreApplication();
    return runProgram(Program, Args);
}

QString readText(const QString& Path) {
    QFile F(Path);
    return F.open(QIODevice::ReadOnly) ? QString::fromUtf8(F.readAll()) : QString();
}

// The long options a text names ("--jobs", "--no-print", ...); roff writes
// a minus as "\-".
QSet<QString> longOptions(QString Text) {
    Text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    QSet<QString> Found;
    static const QRegularExpression Option(QStringLiteral("(?<![\\w-])--[a-z][a-z-]*[a-z]"));
    for (const auto& M : Option.globalMatch(Text))
        Found.insert(M.captured());
    return Found;
}

TEST(Package, InstallPutsEveryPartInItsPlace) {
    QTemporaryDir Prefix;
    const ProgramRun Install =
        run(QStringLiteral("cmake"), {QStringLiteral("--install"), BuildDir,
                                      QStringLiteral("--prefix"), Prefix.path()});
    ASSERT_EQ(Install.exitCode, 0) << Install.err.constData();
    for (const char* Rel :
         {"bin/velmora", "bin/velmora-cli", "share/locale/de/LC_MESSAGES/dialogs.mo",
          "share/locale/de/LC_MESSAGES/default.mo", "share/applications/velmora.desktop",
          "share/icons/hicolor/scalable/apps/velmora.svg", "share/man/man1/velmora-cli.1.gz"}) {
        const QFileInfo Info(Prefix.filePath(QString::fromLatin1(Rel)));
        EXPECT_TRUE(Info.isFile() && Info.size() > 0) << Rel;
    }
    EXPECT_TRUE(QFileInfo(Prefix.filePath(QStringLiteral("bin/velmora-cli"))).isExecutable());
    // Nothing of the build (tests, benchmarks, static libraries) is installed.
    QDirIterator It(Prefix.path(), QDir::Files, QDirIterator::Subdirectories);
    int Files = 0;
    while (It.hasNext()) {
        It.next();
        ++Files;
    }
    EXPECT_EQ(Files, 7);

    const ProgramRun Desktop = run(QStringLiteral("desktop-file-validate"),
                                   {Prefix.filePath(QStringLiteral("share/applications/velmora.desktop"))});
    EXPECT_EQ(Desktop.exitCode, 0) << Desktop.out.constData() << Desktop.err.constData();
    EXPECT_TRUE(Desktop.out.isEmpty()) << Desktop.out.constData(); // not even a hint
    const ProgramRun Svg = run(QStringLiteral("xmllint"),
                               {QStringLiteral("--noout"),
                                Prefix.filePath(QStringLiteral("share/icons/hicolor/scalable/apps/velmora.svg"))});
    EXPECT_EQ(Svg.exitCode, 0) << Svg.err.constData();
    // The installed page is the source page, and man can read it.
    const ProgramRun Man = run(QStringLiteral("gzip"),
                               {QStringLiteral("-dc"), Prefix.filePath(QStringLiteral("share/man/man1/velmora-cli.1.gz"))});
    EXPECT_EQ(QString::fromUtf8(Man.out), readText(SourceDir + QStringLiteral("/packaging/velmora-cli.1")));
}

TEST(Package, ManPageIsCleanRoffAndDocumentsEveryOption) {
    const QString Page = SourceDir + QStringLiteral("/packaging/velmora-cli.1");
    const ProgramRun Groff = run(QStringLiteral("groff"),
                                 {QStringLiteral("-man"), QStringLiteral("-Tutf8"), QStringLiteral("-ww"),
                                  QStringLiteral("-z"), Page});
    EXPECT_EQ(Groff.exitCode, 0);
    EXPECT_TRUE(Groff.err.isEmpty()) << Groff.err.constData();

    const ProgramRun Help = run(cliProgram(), {QStringLiteral("--help")});
    ASSERT_EQ(Help.exitCode, 0);
    const QSet<QString> InHelp = longOptions(QString::fromUtf8(Help.out));
    const QSet<QString> InPage = longOptions(readText(Page));
    EXPECT_GE(InHelp.size(), 17);
    EXPECT_EQ(InHelp, InPage) << "only in --help: "
                              << QStringList((InHelp - InPage).values()).join(u' ').toStdString()
                              << "; only in the man page: "
                              << QStringList((InPage - InHelp).values()).join(u' ').toStdString();
    // Every option the help names is one the program takes.
    for (const QString& Option : InHelp) {
        if (Option == QLatin1String("--help") || Option == QLatin1String("--version"))
            continue;
        const ProgramRun Probe = run(cliProgram(), {Option});
        EXPECT_FALSE(Probe.err.contains("unknown option")) << Option.toStdString();
    }
}

TEST(Package, DebianPackageInstallsAndRuns) {
    QTemporaryDir Work;
    const ProgramRun Cpack =
        run(QStringLiteral("cpack"), {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                                      BuildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"),
                                      Work.path()});
    ASSERT_EQ(Cpack.exitCode, 0) << Cpack.out.constData() << Cpack.err.constData();
    const QStringList Debs = QDir(Work.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    ASSERT_EQ(Debs.size(), 1);
    const QString Deb = Work.filePath(Debs.front());

    const ProgramRun Fields = run(QStringLiteral("dpkg-deb"),
                                  {QStringLiteral("-f"), Deb, QStringLiteral("Package"),
                                   QStringLiteral("Depends"), QStringLiteral("Recommends")});
    const QString Control = QString::fromUtf8(Fields.out);
    EXPECT_TRUE(Control.contains(QStringLiteral("Package: velmora"))) << Control.toStdString();
    for (const char* Need : {"ghostscript", "libqt6widgets6", "libqt6core6", "qt6-qpa-plugins",
                             "qt6-translations-l10n"})
        EXPECT_TRUE(Control.contains(QRegularExpression(QStringLiteral("[ ,]%1\\b").arg(QLatin1String(Need)))))
            << Need << " missing in " << Control.toStdString();

    const QString Root = Work.filePath(QStringLiteral("root"));
    const ProgramRun Extract = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root});
    ASSERT_EQ(Extract.exitCode, 0) << Extract.err.constData();
    const QString Prefix = Root + QStringLiteral(VELMORA_INSTALL_PREFIX);
    const ProgramRun Version = run(Prefix + QStringLiteral("/bin/velmora-cli"), {QStringLiteral("--version")});
    EXPECT_EQ(Version.exitCode, 0);
    EXPECT_EQ(QString::fromUtf8(Version.out), QStringLiteral("velmora-cli " VELMORA_TEST_VERSION "\n"));

    // The programs look for their catalogues in the folder built into them;
    // the package must put them exactly there.
    const QString LocaleDir = QStringLiteral(VELMORA_INSTALL_LOCALEDIR);
    EXPECT_TRUE(QFileInfo::exists(Root + LocaleDir + QStringLiteral("/de/LC_MESSAGES/dialogs.mo")));
    QFile Gui(Prefix + QStringLiteral("/bin/velmora"));
    ASSERT_TRUE(Gui.open(QIODevice::ReadOnly));
    // (held as a UTF-16 literal)
    const QByteArray Utf16(reinterpret_cast<const char*>(LocaleDir.utf16()), LocaleDir.size() * 2);
    EXPECT_TRUE(Gui.readAll().contains(Utf16));
}

} // namespace
