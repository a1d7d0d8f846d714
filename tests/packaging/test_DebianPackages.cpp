// The three Debian packages CPack makes of the build: what each holds and
// depends on, that lintian finds nothing to say, that the command-line
// converter unpacked from its package alone converts a real PostScript file
// without loading any library of the desktop, and that the printer package's
// maintainer scripts add, stop and delete its queue on a private cupsd.
#include "conversion/PdfCrypt.h"
#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/OtherUsers.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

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
    QString deb;     // the .deb file
    QString root;    // where it was unpacked, by itself
    QString control; // its control files and maintainer scripts
};

// The packages are built once for all tests: under CTest by an entry of
// their own that every case requires (VELMORA_TEST_PACKAGES names its
// folder), in a run by hand by the program itself. Each is unpacked into a
// root of its own, so that nothing of one can stand in for the other.
class DebianPackages : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        Work = std::make_unique<QTemporaryDir>();
        QString Made = qEnvironmentVariable("VELMORA_TEST_PACKAGES");
        if (Made.isEmpty()) {
            Made = Work->path();
            const ProgramRun Cpack =
                run(QStringLiteral("cpack"),
                    {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                     BuildDir + QStringLiteral("/CPackConfig.cmake"), QStringLiteral("-B"), Made});
            CpackLog = Cpack.out + Cpack.err;
            if (Cpack.exitCode != 0)
                return;
        } else {
            CpackLog = "made by the entry packaging_test_DebianPackages.MakePackages in " +
                       QFile::encodeName(Made);
        }
        for (const QString& Name : {QStringLiteral("velmora"), QStringLiteral("velmora-cli"),
                                    QStringLiteral("velmora-printer")}) {
            const QString Deb = QDir(Made).filePath(
                QStringLiteral("%1_%2_amd64.deb").arg(Name, QStringLiteral(VELMORA_TEST_VERSION)));
            const QString Root = Work->filePath(QStringLiteral("root-") + Name);
            const QString Control = Work->filePath(QStringLiteral("control-") + Name);
            if (QFileInfo::exists(Deb) &&
                run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), Deb, Root}).exitCode == 0 &&
                run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), Deb, Control}).exitCode == 0)
                Packages[Name] = Package{Deb, Root, Control};
        }
    }
    static void TearDownTestSuite() {
        Packages.clear();
        Work.reset();
    }

    void SetUp() override { ASSERT_EQ(Packages.size(), 3) << CpackLog.constData(); }

    static QString field(const QString& Name, const char* Field) {
        return QString::fromUtf8(
                   run(QStringLiteral("dpkg-deb"),
                       {QStringLiteral("-f"), Packages[Name].deb, QString::fromLatin1(Field)})
                       .out)
            .trimmed();
    }

    // A maintainer script of velmora-printer as dpkg runs it, on the scheduler
    // at Server, with the package's files below its unpacked root.
    static ProgramRun script(const char* Script, const QStringList& Args, const QString& Server) {
        ProgramOptions Options;
        Options.env.insert(QStringLiteral("CUPS_SERVER"), Server);
        Options.env.insert(QStringLiteral("DPKG_ROOT"), Packages["velmora-printer"].root);
        ensureCoreApplication();
        return runProgram(Packages["velmora-printer"].control + u'/' + QLatin1String(Script), Args,
                          Options);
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

    QStringList Printer{Usr + "/lib/cups/backend/velmora",
                        Usr + "/share/doc/velmora-printer/changelog.gz",
                        Usr + "/share/doc/velmora-printer/copyright",
                        Usr + "/share/lintian/overrides/velmora-printer",
                        Usr + "/share/man/man8/velmora-printer.8.gz",
                        Usr + "/share/ppd/velmora/velmora.ppd"};
    Printer.sort();
    EXPECT_EQ(filesBelow(Packages["velmora-printer"].root), Printer);
    // The package itself says mode 0700 and root: unpacking keeps neither
    // when it does not run as root.
    const QString Listing = QString::fromUtf8(
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-c"), Packages["velmora-printer"].deb})
            .out);
    EXPECT_TRUE(Listing.contains(QRegularExpression(QStringLiteral(
        "\\n-rwx------ root/root +\\d+ [-\\d]+ [:\\d]+ \\./usr/lib/cups/backend/velmora\\n"))))
        << Listing.toStdString();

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
        // The backend links libqpdf itself; the queue needs the scheduler,
        // its client programs (the maintainer scripts) and the PDF filters.
        {"velmora-printer",
         {"ghostscript", "cups-daemon", "cups-client", "cups-filters", "libqt6core6", "libqpdf29"},
         Desktop + QStringList{"velmora-cli"}},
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

// One case per package, so that the three lintian runs go side by side.
class DebianPackage : public DebianPackages, public ::testing::WithParamInterface<const char*> {};

TEST_P(DebianPackage, LintianFindsNoErrorAndNoWarning) {
    // The one rule set aside: the backend's mode 0700, without which cupsd
    // would not run it as root.
    const QMap<QString, QStringList> Overridden{
        {QStringLiteral("velmora-printer"),
         {QStringLiteral("executable-is-not-world-readable"),
          QStringLiteral("non-standard-executable-perm")}}};
    const QString Name = QString::fromLatin1(GetParam());
    ASSERT_TRUE(Packages.contains(Name));
    const ProgramRun Lintian =
        run(QStringLiteral("lintian"),
            {QStringLiteral("--fail-on"), QStringLiteral("error,warning"), QStringLiteral("--info"),
             QStringLiteral("--pedantic"), Packages[Name].deb});
    EXPECT_EQ(Lintian.exitCode, 0) << Name.toStdString() << ":\n"
                                   << Lintian.out.constData() << Lintian.err.constData();
    static const QRegularExpression ErrorOrWarning(QStringLiteral("^[EW]: "),
                                                   QRegularExpression::MultilineOption);
    EXPECT_FALSE(QString::fromUtf8(Lintian.out).contains(ErrorOrWarning))
        << Name.toStdString() << ":\n"
        << Lintian.out.constData();

    const ProgramRun Overrides =
        run(QStringLiteral("lintian"),
            {QStringLiteral("--show-overrides"), QStringLiteral("--pedantic"), Packages[Name].deb});
    QStringList Tags;
    static const QRegularExpression Override(QStringLiteral("^O: [^:]+: (\\S+)"),
                                             QRegularExpression::MultilineOption);
    for (const auto& M : Override.globalMatch(QString::fromUtf8(Overrides.out)))
        Tags << M.captured(1);
    Tags.sort();
    EXPECT_EQ(Tags, Overridden.value(Name)) << Name.toStdString();
}

std::string packageCaseName(const ::testing::TestParamInfo<const char*>& Case) {
    std::string Name = Case.param;
    std::replace(Name.begin(), Name.end(), '-', '_');
    return Name;
}

INSTANTIATE_TEST_SUITE_P(EachPackage, DebianPackage,
                         ::testing::Values("velmora", "velmora-cli", "velmora-printer"),
                         packageCaseName);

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

const QString PrivateCupsdScript =
    QStringLiteral(VELMORA_SOURCE_DIR "/tests/support/private-cupsd");

// A cupsd of its own below Folder with the backends NAME=PROGRAM, stopped
// when it goes. With StockPolicies
// its operation policies are those of the cupsd.conf CUPS installs (where
// the queue's policy "authenticated" is), in place of the harness's one.
class PrivateCupsd {
public:
    PrivateCupsd(const QString& Folder, const QStringList& Backends, bool StockPolicies)
        : m_folder(Folder) {
        ensureCoreApplication();
        ProgramOptions Options;
        if (StockPolicies) {
            const QString Wrapper = Folder + QStringLiteral("-cupsd");
            QFile F(Wrapper);
            if (!F.open(QIODevice::WriteOnly) ||
                F.write("#!/bin/sh\n"
                        "for a; do [ \"$prev\" = -c ] && conf=$a; prev=$a; done\n"
                        "sed -i '/^<Policy /,/^<\\/Policy>/d' \"$conf\"\n"
                        "sed -n '/^<Policy /,/^<\\/Policy>/p' /usr/share/cups/cupsd.conf.default "
                        ">>\"$conf\"\n"
                        "exec /usr/sbin/cupsd \"$@\"\n") < 0)
                return;
            F.close();
            F.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            Options.env.insert(QStringLiteral("CUPSD"), Wrapper);
        }
        const ProgramRun Start = runProgram(
            PrivateCupsdScript, QStringList{QStringLiteral("start"), Folder} + Backends, Options);
        log = Start.err;
        if (Start.exitCode != 0)
            return;
        socket = QString::fromUtf8(Start.out).trimmed();
    }
    ~PrivateCupsd() { runProgram(PrivateCupsdScript, {QStringLiteral("stop"), m_folder}); }
    PrivateCupsd(const PrivateCupsd&) = delete;
    PrivateCupsd& operator=(const PrivateCupsd&) = delete;

    // A CUPS client program run on this scheduler.
    ProgramRun client(const QString& Program, const QStringList& Args,
                      const QStringList& AsUser = {}, const QByteArray& Input = {}) const {
        ProgramOptions Options;
        Options.env.insert(QStringLiteral("CUPS_SERVER"), socket);
        Options.env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        Options.input = Input;
        const QStringList Command = AsUser + QStringList{Program} + Args;
        return runProgram(Command.first(), Command.mid(1), Options);
    }
    // Waits until Queue holds no job that has not ended; false after two
    // minutes. cupsd writes to its log whenever a job moves on, and each
    // change of the log folder is a moment to ask again (the poll's bound
    // only covers a change folded into another).
    bool waitUntilDone(const QString& Queue) const {
        const int Watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (Watch >= 0)
            ::inotify_add_watch(Watch,
                                QFile::encodeName(m_folder + QStringLiteral("/log")).constData(),
                                IN_MODIFY | IN_CREATE);
        const QDeadlineTimer Deadline(120000);
        bool Done = false;
        while (
            !(Done =
                  client(QStringLiteral("lpstat"), {QStringLiteral("-o"), Queue}).out.isEmpty()) &&
            !Deadline.hasExpired()) {
            pollfd Fd{Watch, POLLIN, 0};
            ::poll(&Fd, 1, int(qMin<qint64>(Deadline.remainingTime(), 500)));
            char Buffer[4096];
            while (Watch >= 0 && ::read(Watch, Buffer, sizeof Buffer) > 0) {
            }
        }
        if (Watch >= 0)
            ::close(Watch);
        return Done;
    }
    QString socket; // empty when cupsd did not come up
    QByteArray log;

private:
    QString m_folder;
};

// The command "lpadmin -p ... abort-job" in a text, its lines joined and
// roff's escapes undone.
QString addQueueCommand(QString Text) {
    Text.replace(QStringLiteral("\\-"), QStringLiteral("-"));
    Text.replace(QStringLiteral("\\e"), QStringLiteral("\\"));
    Text.replace(QStringLiteral("\\\n"), QStringLiteral(" "));
    Text = Text.simplified();
    const qsizetype From = Text.indexOf(QStringLiteral("lpadmin -p"));
    const qsizetype To = Text.indexOf(QStringLiteral("abort-job"), From);
    return From < 0 || To < 0 ? QString() : Text.mid(From, To + 9 - From);
}

// A socket's path has room for 107 bytes only, which the test's own
// temporary folder in the build tree may exceed.
const QString CupsFolderTemplate = QStringLiteral("/tmp/velmora-cups-XXXXXX");

bool cupsdInstalled() {
    return QFileInfo(QStringLiteral("/usr/sbin/cupsd")).isExecutable();
}

TEST_F(DebianPackages, PrinterScriptsAddStopAndDeleteTheQueue) {
    if (!cupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
    const QTemporaryDir Dir(CupsFolderTemplate);
    // Other users reach the socket below it.
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeGroup | QFile::ExeOther);
    const QString Root = Packages["velmora-printer"].root;
    const PrivateCupsd Cupsd(
        Dir.filePath(QStringLiteral("cups")),
        {QStringLiteral("velmora=") + Root + QStringLiteral("/usr/lib/cups/backend/velmora")},
        true);
    ASSERT_FALSE(Cupsd.socket.isEmpty()) << Cupsd.log.constData();
    const QString& Server = Cupsd.socket;
    const auto lpstat = [&](const char* Option) {
        return QString::fromUtf8(Cupsd
                                     .client(QStringLiteral("lpstat"),
                                             {QLatin1String(Option), QStringLiteral("Velmora")})
                                     .out);
    };

    const ProgramRun Added = script("postinst", {QStringLiteral("configure"), QString()}, Server);
    ASSERT_EQ(Added.exitCode, 0) << Added.out.constData() << Added.err.constData();
    ASSERT_TRUE(Added.out.contains("added the print queue")) << Added.out.constData();
    EXPECT_EQ(lpstat("-v"), QStringLiteral("device for Velmora: velmora:/\n"));
    EXPECT_TRUE(lpstat("-p").contains(QStringLiteral(" enabled "))) << lpstat("-p").toStdString();
    EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("Velmora accepting requests")));
    EXPECT_TRUE(
        Cupsd.client(QStringLiteral("lpoptions"), {QStringLiteral("-p"), QStringLiteral("Velmora")})
            .out.contains("printer-is-shared=false"));
    // The queue's PPD is the package's.
    QFile Stored(Dir.filePath(QStringLiteral("cups/etc/ppd/Velmora.ppd")));
    QFile Packaged(Root + QStringLiteral("/usr/share/ppd/velmora/velmora.ppd"));
    ASSERT_TRUE(Stored.open(QIODevice::ReadOnly) && Packaged.open(QIODevice::ReadOnly));
    EXPECT_EQ(Stored.readAll(), Packaged.readAll());

    // The queue's policy takes a job's user from the socket: a job that
    // names another user is refused (CUPS's default policy would take it).
    // As root the job is another user's; as that user, the socket shows it.
    QStringList AsAttacker;
    if (geteuid() == 0) {
        QString Why;
        const auto Attacker = otherUser("velmora-attacker", Why);
        ASSERT_TRUE(Attacker) << Why.toStdString();
        AsAttacker = asUser(*Attacker);
    }
    const ProgramRun Forged = Cupsd.client(QStringLiteral("lp"),
                                           {QStringLiteral("-U"), QStringLiteral("root"),
                                            QStringLiteral("-d"), QStringLiteral("Velmora")},
                                           AsAttacker, "forged\n");
    EXPECT_NE(Forged.exitCode, 0) << Forged.out.constData();
    EXPECT_TRUE(Forged.err.contains("Unauthorized")) << Forged.err.constData();

    // An upgrade changes nothing.
    const QString Before = lpstat("-p");
    const QStringList Upgrade{QStringLiteral("configure"), QStringLiteral(VELMORA_TEST_VERSION)};
    EXPECT_EQ(script("postinst", Upgrade, Server).exitCode, 0);
    EXPECT_EQ(lpstat("-p"), Before);
    EXPECT_EQ(
        script("prerm", {QStringLiteral("upgrade"), QStringLiteral(VELMORA_TEST_VERSION)}, Server)
            .exitCode,
        0);
    EXPECT_EQ(lpstat("-p"), Before);

    // Removed, the queue stays but takes no job, and says why; installed
    // again, it takes jobs again.
    EXPECT_EQ(script("prerm", {QStringLiteral("remove")}, Server).exitCode, 0);
    EXPECT_TRUE(lpstat("-p").contains(QStringLiteral(" disabled "))) << lpstat("-p").toStdString();
    EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("not accepting")));
    EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("velmora-printer is removed")));
    const ProgramRun Refused = Cupsd.client(
        QStringLiteral("lp"), {QStringLiteral("-d"), QStringLiteral("Velmora")}, {}, "text\n");
    EXPECT_NE(Refused.exitCode, 0);
    EXPECT_EQ(script("postinst", Upgrade, Server).exitCode, 0);
    EXPECT_TRUE(lpstat("-p").contains(QStringLiteral(" enabled "))) << lpstat("-p").toStdString();
    EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("Velmora accepting requests")));
    // A removal given up after prerm (dpkg then runs "postinst abort-remove")
    // leaves the queue as it was.
    EXPECT_EQ(script("prerm", {QStringLiteral("remove")}, Server).exitCode, 0);
    EXPECT_EQ(script("postinst", {QStringLiteral("abort-remove")}, Server).exitCode, 0);
    EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("Velmora accepting requests")));

    // Purged, it is gone; a second purge finds nothing to do.
    for (int Purge = 0; Purge < 2; ++Purge) {
        const ProgramRun Purged = script("postrm", {QStringLiteral("purge")}, Server);
        EXPECT_EQ(Purged.exitCode, 0) << Purged.out.constData() << Purged.err.constData();
        EXPECT_TRUE(lpstat("-v").isEmpty()) << lpstat("-v").toStdString();
    }
}

// The queue the package's script adds prints with the package's stripped
// backend: a PostScript job of an ordinary user becomes a PDF in that user's
// folder.
TEST_F(DebianPackages, PrinterQueueOfThePackagePrints) {
    if (!cupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root: the backend converts as an ordinary test user";
    const UserHomesLock Lock;
    const QTemporaryDir Dir(CupsFolderTemplate);
    QFile::setPermissions(Dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ExeGroup | QFile::ExeOther);
    QString Why;
    const auto User = ordinaryUser("velmora-printer-a", Dir.filePath(QStringLiteral("home")), Why);
    if (!User)
        GTEST_SKIP() << Why.toStdString();
    const PrivateCupsd Cupsd(Dir.filePath(QStringLiteral("cups")),
                             {QStringLiteral("velmora=") + Packages["velmora-printer"].root +
                              QStringLiteral("/usr/lib/cups/backend/velmora")},
                             true);
    ASSERT_FALSE(Cupsd.socket.isEmpty()) << Cupsd.log.constData();
    const ProgramRun Added =
        script("postinst", {QStringLiteral("configure"), QString()}, Cupsd.socket);
    ASSERT_TRUE(Added.out.contains("added the print queue")) << Added.out.constData();

    const QString Ps = Dir.filePath(QStringLiteral("sample.ps"));
    ASSERT_TRUE(makeSamplePostScript(Ps));
    QFile Sample(Ps);
    ASSERT_TRUE(Sample.open(QIODevice::ReadOnly));
    const ProgramRun Lp = Cupsd.client(QStringLiteral("lp"),
                                       {QStringLiteral("-d"), QStringLiteral("Velmora"),
                                        QStringLiteral("-t"), QStringLiteral("Paket")},
                                       asUser(*User), Sample.readAll());
    ASSERT_EQ(Lp.exitCode, 0) << Lp.err.constData();
    ASSERT_TRUE(Cupsd.waitUntilDone(QStringLiteral("Velmora"))) << "the job did not end";
    const QString Pdf = User->home + QStringLiteral("/PDF/Paket.pdf");
    ASSERT_TRUE(QFileInfo::exists(Pdf))
        << Cupsd
               .client(QStringLiteral("lpstat"),
                       {QStringLiteral("-l"), QStringLiteral("-W"), QStringLiteral("completed"),
                        QStringLiteral("-o"), QStringLiteral("Velmora")})
               .out.constData();
    EXPECT_EQ(QFileInfo(Pdf).ownerId(), User->uid);
    const ProgramRun Info = run(QStringLiteral("pdfinfo"), {Pdf});
    EXPECT_TRUE(
        QString::fromUtf8(Info.out).contains(QRegularExpression(QStringLiteral("\nPages: +2\n"))))
        << Info.out.constData();
    EXPECT_EQ(script("postrm", {QStringLiteral("purge")}, Cupsd.socket).exitCode, 0);
}

// Without a scheduler, without the policy the queue needs, or beside a queue
// of the same name that prints elsewhere, the scripts succeed, change
// nothing and say what to do by hand.
TEST_F(DebianPackages, PrinterScriptsChangeNothingThatIsNotTheirs) {
    if (!cupsdInstalled())
        GTEST_SKIP() << "cupsd is not installed (Debian package cups-daemon)";
    const QTemporaryDir Dir(CupsFolderTemplate);
    const QString Backend = QStringLiteral("velmora=") + Packages["velmora-printer"].root +
                            QStringLiteral("/usr/lib/cups/backend/velmora");
    const QString AddByHand =
        QStringLiteral("lpadmin -p Velmora -E -v velmora:/ -P /usr/share/ppd/velmora/velmora.ppd");
    const QStringList Install{QStringLiteral("configure"), QString()};

    {
        const QString None = Dir.filePath(QStringLiteral("none.sock"));
        const ProgramRun Added = script("postinst", Install, None);
        EXPECT_EQ(Added.exitCode, 0) << Added.err.constData();
        EXPECT_TRUE(QString::fromUtf8(Added.out).contains(AddByHand)) << Added.out.constData();
        EXPECT_TRUE(Added.out.contains("does not run")) << Added.out.constData();
        // The page gives the same command.
        QFile Page(QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora-printer.8"));
        ASSERT_TRUE(Page.open(QIODevice::ReadOnly));
        const QString Command = addQueueCommand(QString::fromUtf8(Added.out));
        EXPECT_TRUE(Command.contains(QStringLiteral("printer-op-policy=authenticated")))
            << Command.toStdString();
        EXPECT_EQ(addQueueCommand(QString::fromUtf8(Page.readAll())), Command);
        EXPECT_EQ(script("prerm", {QStringLiteral("remove")}, None).exitCode, 0);
        const ProgramRun Purged = script("postrm", {QStringLiteral("purge")}, None);
        EXPECT_EQ(Purged.exitCode, 0) << Purged.err.constData();
        EXPECT_TRUE(Purged.out.contains("lpadmin -x Velmora")) << Purged.out.constData();
    }
    {
        // The harness's cupsd.conf has its one default policy, no
        // "authenticated": no queue without it.
        const PrivateCupsd Cupsd(Dir.filePath(QStringLiteral("plain")), {Backend}, false);
        ASSERT_FALSE(Cupsd.socket.isEmpty()) << Cupsd.log.constData();
        const ProgramRun Added = script("postinst", Install, Cupsd.socket);
        EXPECT_EQ(Added.exitCode, 0) << Added.err.constData();
        EXPECT_TRUE(QString::fromUtf8(Added.out).contains(AddByHand)) << Added.out.constData();
        EXPECT_TRUE(Added.out.contains("Unknown printer-op-policy \"authenticated\""))
            << Added.out.constData();
        EXPECT_TRUE(Cupsd.client(QStringLiteral("lpstat"), {QStringLiteral("-v")}).out.isEmpty());
    }
    {
        const QString Other = Dir.filePath(QStringLiteral("other"));
        QFile Script(Other);
        ASSERT_TRUE(Script.open(QIODevice::WriteOnly));
        Script.write("#!/bin/sh\ncat >/dev/null\n");
        Script.close();
        Script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const PrivateCupsd Cupsd(Dir.filePath(QStringLiteral("taken")),
                                 {Backend, QStringLiteral("other=") + Other}, true);
        ASSERT_FALSE(Cupsd.socket.isEmpty()) << Cupsd.log.constData();
        const ProgramRun Made =
            Cupsd.client(QStringLiteral("lpadmin"),
                         {QStringLiteral("-p"), QStringLiteral("Velmora"), QStringLiteral("-E"),
                          QStringLiteral("-v"), QStringLiteral("other:/"), QStringLiteral("-m"),
                          QStringLiteral("raw")});
        ASSERT_EQ(Made.exitCode, 0) << Made.err.constData();
        const ProgramRun Added = script("postinst", Install, Cupsd.socket);
        EXPECT_EQ(Added.exitCode, 0) << Added.err.constData();
        EXPECT_TRUE(Added.out.contains("another device")) << Added.out.constData();
        EXPECT_EQ(script("prerm", {QStringLiteral("remove")}, Cupsd.socket).exitCode, 0);
        EXPECT_EQ(script("postrm", {QStringLiteral("purge")}, Cupsd.socket).exitCode, 0);
        const auto lpstat = [&](const char* Option) {
            return QString::fromUtf8(Cupsd
                                         .client(QStringLiteral("lpstat"),
                                                 {QLatin1String(Option), QStringLiteral("Velmora")})
                                         .out);
        };
        EXPECT_EQ(lpstat("-v"), QStringLiteral("device for Velmora: other:/\n"));
        EXPECT_TRUE(lpstat("-a").contains(QStringLiteral("Velmora accepting requests")));
    }
}

} // namespace
