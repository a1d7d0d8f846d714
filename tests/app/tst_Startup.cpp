// Start-up and catalogues: with a German catalogue active, the shared texts
// are translated while the main window and the output viewer keep every text
// they show; the built program starts, shows its window and writes its
// settings under LANG=de_DE.UTF-8; every window shows the program icon; and
// files or folders on the command line fill the window.
#include "app/StartupArgs.h"
#include "common/Catalogue.h"
#include "common/QtState.h"
#include "dialogs/AppIcon.h"
#include "dialogs/ShellDirDlg.h"
#include "settings/IniFile.h"
#include "support/window/ModalAnswerer.h"
#include "window/HistoryCombo.h"
#include "window/Show.h"
#include "window/VelmoraMain.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

#include <signal.h>

#include <memory>

namespace {

// Every text a window shows to the user, one "object.property=value" entry
// each, in a stable order.
QStringList VisibleTexts(QWidget& Window) {
    // Gathers the texts from the widgets' properties, so hidden widgets and tabs not in front are
    // covered too. Entries that are equal are kept as often as they occur, so a text that
    // disappears from one of two like-named widgets still changes the list.
    QStringList texts;
    // Empty values are left out, which keeps empty ids out of the catalogue built from this list;
    // in a .po file the empty id is the header.
    auto add = [&texts](const QObject* o, const char* what, const QString& value) {
        if (!value.isEmpty())
            texts << o->objectName() + u'.' + QLatin1String(what) + u'=' + value;
    };
    add(&Window, "windowTitle", Window.windowTitle());
    // findChildren searches the whole tree below the window but does not return the window itself,
    // hence the prepend for its own tips.
    QList<QWidget*> widgets = Window.findChildren<QWidget*>();
    widgets.prepend(&Window);
    for (QWidget* w : widgets) {
        add(w, "toolTip", w->toolTip());
        add(w, "statusTip", w->statusTip());
        add(w, "whatsThis", w->whatsThis());
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            add(b, "text", b->text());
        if (auto* l = qobject_cast<QLabel*>(w))
            add(l, "text", l->text());
        if (auto* g = qobject_cast<QGroupBox*>(w))
            add(g, "title", g->title());
        if (auto* e = qobject_cast<QLineEdit*>(w))
            add(e, "placeholderText", e->placeholderText());
        if (auto* t = qobject_cast<QTabWidget*>(w))
            for (int i = 0; i < t->count(); ++i) {
                add(t, "tabText", t->tabText(i));
                add(t, "tabToolTip", t->tabToolTip(i));
            }
        if (auto* c = qobject_cast<QComboBox*>(w))
            for (int i = 0; i < c->count(); ++i)
                add(c, "item", c->itemText(i));
    }
    // Sorted so that two windows compare equal whatever order their children were found in.
    texts.sort();
    return texts;
}

// Quotes a text as a .po string. Backslashes must be doubled first: a"b becomes a\"b, but with the
// quotes done first the new backslash would be doubled as well and the string would end early. The
// same holds for \n and \t.
QString PoQuoted(const QString& Text) {
    QString s = Text;
    s.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    s.replace(u'\n', QLatin1String("\\n")).replace(u'\t', QLatin1String("\\t"));
    return u'"' + s + u'"';
}

// Writes a catalogue that translates each of `Ids` to "[de] " + id and
// compiles it with GNU msgfmt to <Root>/<Lang>/LC_MESSAGES/<Domain>.mo.
bool CompileCatalogue(const QString& Root, const QString& Lang, const QString& Domain,
                      const QStringList& Ids) {
    // Ids must hold neither duplicates nor an empty text, as msgfmt rejects a message defined
    // twice. The .po file is left in Root, and another call with the same Domain overwrites it.
    const QString dir = Root + u'/' + Lang + QLatin1String("/LC_MESSAGES");
    const QString po = Root + u'/' + Domain + QLatin1String(".po");
    QFile file(po);
    if (!QDir().mkpath(dir) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    // The entry with the empty id is the catalogue's header. It declares UTF-8, which the German
    // ids with their umlauts need.
    QByteArray text = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
    for (const QString& id : Ids)
        text += ("msgid " + PoQuoted(id) + "\nmsgstr " + PoQuoted("[de] " + id) + "\n\n").toUtf8();
    file.write(text);
    // Closing flushes the text to disk before msgfmt opens the file.
    file.close();
    QProcess msgfmt;
    msgfmt.start(QStringLiteral("msgfmt"), {QStringLiteral("--check"), QStringLiteral("-o"),
                                            dir + u'/' + Domain + ".mo", po});
    // Also false when msgfmt is not installed, since waitForFinished fails for a program that did
    // not start; the calling test then fails at its QVERIFY.
    return msgfmt.waitForFinished(30000) && msgfmt.exitStatus() == QProcess::NormalExit &&
           msgfmt.exitCode() == 0;
}

// The windows of the program in start-up order, and a run that finds no file
// so that the status line shows a text from code as well.
struct TWindows {
    std::unique_ptr<TfrmVelmora> Main;
    std::unique_ptr<TfrmShow> Show;

    // Drives the main window as a user would: fill in the fields, then press the convert button.
    // EmptyDir must hold no *.ps file, so that the run ends with the "no files" message and
    // converts nothing.
    TWindows(const QString& Ini, const QString& EmptyDir) {
        Main = std::make_unique<TfrmVelmora>(nullptr, Ini);
        Show = std::make_unique<TfrmShow>();
        Main->SetOutputViewer(Show.get());
        Main->findChild<QLineEdit*>("edtGsDir")->setText(QStringLiteral("/usr"));
        Main->findChild<QComboBox*>("edtPsDir")->setEditText(EmptyDir);
        Main->findChild<QComboBox*>("edtPsFiles")->setEditText(QStringLiteral("*.ps"));
        Main->btnConvertClick();
        // Lets the event loop run until the run has ended, for at most 30 seconds; texts taken
        // earlier could miss the final status line.
        if (!QTest::qWaitFor([this] { return !Main->Running(); }, 30000))
            qWarning("the run did not end");
    }
    // Members go in reverse order, Show before Main, so the main window has to let go of the
    // viewer first or it would hold a pointer to a destroyed window.
    ~TWindows() { Main->SetOutputViewer(nullptr); }
    QStringList Texts() const { return VisibleTexts(*Main) + VisibleTexts(*Show); }
};

} // namespace

// The slots run in the order they are declared and share one process. Some steps stay in force for
// later tests: KeepQtStateOutOfHome and InstallAppIcon are not undone, and the tests that build
// the main window here share one settings file. Tests that start the built program use a home
// folder of their own.
class TestStartup : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString ini() const { return tmp.filePath("velmora.ini"); }
    QString emptyDir() const { return tmp.filePath("empty"); }

private slots:
    // Runs once before the tests; if it fails, Qt Test skips them all.
    void initTestCase() {
        QVERIFY(tmp.isValid());
        QVERIFY(QDir().mkpath(emptyDir()));
    }
    // Runs after each test and each data row, also after a failed one, so an active catalogue does
    // not reach the next test.
    void cleanup() { InitCatalogues(QStringList(), QString()); }

    // Collects the windows' texts without a catalogue, builds a catalogue that would change every
    // one of them, and collects again. Equal lists show that the windows do not send their own
    // texts through the catalogue.
    void windowsKeepTheirTextsWhileAGermanCatalogueIsActive() {
        InitCatalogues(QStringList(), QString());
        QStringList before;
        QStringList ids;
        {
            // The block ends the first pair of windows before the catalogue is active and the
            // second pair is built.
            TWindows untranslated(ini(), emptyDir());
            before = untranslated.Texts();
        }
        // The window's own German texts are among them, so the comparison below
        // compares what it should.
        for (const char* expected :
             {"frmVelmora.windowTitle=Velmora", "PageControl.tabText=Konvertieren",
              "PageControl.tabText=Einstellungen", "btnConvert.text=Starten", "btnQuit.text=Ende",
              "edtPsFiles.toolTip=Insert filename(s) or wildcards",
              "lblStatus.text=Keine passenden Dateien gefunden!", "cbNoFill.text=kein Ausfüllen",
              "frmShow.windowTitle=Show text", "btnOK.text=OK"})
            QVERIFY2(before.contains(QString::fromUtf8(expected)), expected);
        // Takes what follows the first "=", so "btnQuit.text=Ende" gives "Ende" and a text that
        // holds a "=" itself stays whole.
        for (const QString& entry : before)
            ids << entry.mid(entry.indexOf(u'=') + 1);
        // "Cancel" need not be among the windows' texts, but the lookups below ask for it.
        // Duplicates must go, as several widgets can show the same text and msgfmt accepts an id
        // only once.
        ids << QStringLiteral("Cancel");
        ids.removeDuplicates();

        // Only "de" exists: LANG=de_DE.UTF-8 falls back to it. Both domains
        // translate every text the windows show.
        const QString root = tmp.filePath("locale");
        QVERIFY(CompileCatalogue(root, "de", "default", ids));
        QVERIFY(CompileCatalogue(root, "de", "dialogs", ids));
        const QByteArray savedLang = qgetenv("LANG");
        // LANG is changed only while the language is read from it; what follows uses the catalogue
        // state set by InitCatalogues.
        qputenv("LANG", "de_DE.UTF-8");
        InitCatalogues({root}, CatalogueLanguageFromEnvironment());
        qputenv("LANG", savedLang);
        QCOMPARE(CatalogueLanguage(), QStringLiteral("de_DE"));
        CatalogueTranslator translator;
        QVERIFY(QCoreApplication::installTranslator(&translator));
        // These lookups show that the catalogue and the translator really work. Without them the
        // comparison at the end would also pass if nothing were translated at all.
        QCOMPARE(DGetText("dialogs", "Cancel"), QStringLiteral("[de] Cancel"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"),
                 QStringLiteral("[de] Cancel"));
        QCOMPARE(QCoreApplication::translate("TfrmVelmora", "Starten"),
                 QStringLiteral("[de] Starten"));

        TWindows translated(ini(), emptyDir());
        const QStringList after = translated.Texts();
        // Removed before the comparison, because a failing QCOMPARE returns from the function at
        // once.
        QCoreApplication::removeTranslator(&translator);
        QCOMPARE(after, before);
    }

    // Start-up's catalogue layer under LANG=de_DE.UTF-8: Qt's own texts come
    // from Qt's German catalogue, and a text the program's "default" domain
    // holds comes from there.
    void qtTextsFollowTheCatalogueLanguage_data() {
        // "loaded" is what LoadQtCatalogue should return; "lookIn" and "size" are texts from Qt's
        // catalogue, "cancel" is one the program's own catalogue holds for German.
        QTest::addColumn<QByteArray>("lang");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("lookIn");
        QTest::addColumn<QString>("size");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("de_DE.UTF-8") << QByteArray("de_DE.UTF-8") << true
                                     << "Suchen in:" << QString::fromUtf8("Größe") << "[de] Cancel";
        QTest::newRow("de") << QByteArray("de") << true
                            << "Suchen in:" << QString::fromUtf8("Größe") << "[de] Cancel";
        QTest::newRow("C") << QByteArray("C") << false << "Look in:"
                           << "Size"
                           << "Cancel";
        // Here a catalogue is loaded and yet the texts stay English, so "loaded" cannot be judged
        // by the texts alone. The program's catalogue exists only for "de", so "Cancel" stays as
        // it is too.
        QTest::newRow("en_GB: Qt's English") << QByteArray("en_GB.UTF-8") << true << "Look in:"
                                             << "Size"
                                             << "Cancel";
        QTest::newRow("no catalogue") << QByteArray("xx_YY.UTF-8") << false << "Look in:"
                                      << "Size"
                                      << "Cancel";
    }

    void qtTextsFollowTheCatalogueLanguage() {
        QFETCH(QByteArray, lang);
        QFETCH(bool, loaded);
        QFETCH(QString, lookIn);
        QFETCH(QString, size);
        QFETCH(QString, cancel);
        const QString qtFolder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // The German rows need Qt's own translation file; if it is not installed, the test fails
        // here and names the folder instead of failing later on a text.
        QVERIFY2(QFile::exists(qtFolder + "/qtbase_de.qm"), qPrintable(qtFolder));
        const QString root = tmp.filePath("own-locale");
        // Holds "Cancel" and nothing else, so the other texts checked below can only come from
        // Qt's catalogue.
        QVERIFY(CompileCatalogue(root, "de", "default", {"Cancel"}));

        const QByteArray savedLang = qgetenv("LANG");
        qputenv("LANG", lang);
        InitCatalogues({root}, CatalogueLanguageFromEnvironment());
        qputenv("LANG", savedLang);
        QTranslator qtCatalogue;
        QCOMPARE(LoadQtCatalogue(qtCatalogue), loaded);
        if (loaded)
            QCoreApplication::installTranslator(&qtCatalogue); // false for an empty one
        // Qt asks the translator installed last first. The program's own must therefore follow
        // Qt's, or Qt's "Cancel" would win.
        CatalogueTranslator own;
        QVERIFY(QCoreApplication::installTranslator(&own));

        QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
        // The file list's column header, as the directory dialog shows it.
        QFileSystemModel model;
        // Column 1 of the model is the file size.
        QCOMPARE(model.headerData(1, Qt::Horizontal).toString(), size);
        // Both catalogues hold "Cancel": the program's own wins.
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
        // And the real file dialog shows Qt's German label.
        QFileDialog dialog;
        // A native dialog has no Qt child widgets, and the label looked up next would not be
        // found.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        auto* label = dialog.findChild<QLabel*>("lookInLabel");
        QVERIFY(label);
        QCOMPARE(label->text(), lookIn);
        // Both are taken out again at the end; if a check returns earlier, their destructors
        // remove them from the application.
        QCoreApplication::removeTranslator(&own);
        QCoreApplication::removeTranslator(&qtCatalogue);
    }

    // The file picker of the main window keeps no state in a settings file
    // of Qt's own beside the program's.
    void filePickerLeavesNoQtSettingsFile() {
        const QString config =
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        const QString qtFile = config + "/QtProject.conf";
        // Files under this path are deleted below, so the test first makes sure that it lies in
        // the home set for the tests.
        QVERIFY2(config.startsWith(QDir::homePath()), qPrintable(config)); // the test's own home
        // Without start-up's step Qt writes that file when a dialog goes...
        QFile::remove(qtFile);
        { QFileDialog probe(nullptr, QString(), tmp.path()); }
        QVERIFY2(QFile::exists(qtFile), "Qt no longer writes its file: this test checks nothing");
        // Gone again before the real check, which looks for the same file.
        QVERIFY(QFile::remove(qtFile));

        // ...and after it, not even for the real picker, used with the mouse.
        KeepQtStateOutOfHome();
        const QString dir = tmp.filePath("picker");
        QVERIFY(QDir().mkpath(dir));
        QFile ps(dir + "/a.ps");
        QVERIFY(ps.open(QIODevice::WriteOnly));
        ps.close();
        // Everything from here on uses the real window and its button, so the picker is opened the
        // way the program opens it.
        TfrmVelmora window(nullptr, ini());
        window.findChild<QComboBox*>("edtPsDir")->setEditText(dir);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        velmora::test::ModalAnswerer answerer;
        // Must be set up before the click: the picker is modal, and the click does not return
        // until something answers it.
        answerer.act([](QWidget* w) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            QVERIFY(dialog);
            dialog->selectFile("a.ps");
            // accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        auto* button = window.findChild<QAbstractButton*>("btnPsFiles");
        QVERIFY(button);
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        QVERIFY(answerer.waitUntilDone());
        // Retries while events are processed, so the field may also be filled a little after the
        // dialog has closed.
        QTRY_COMPARE(window.findChild<QComboBox*>("edtPsFiles")->currentText(), QString("a.ps"));
        window.close();
        QVERIFY(!QFile::exists(qtFile));
        QStringList written;
        // Looks through the whole home and not just the expected path, in case Qt writes its file
        // elsewhere. The Hidden flag is needed to get into folders such as .config.
        for (QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden,
                             QDirIterator::Subdirectories);
             it.hasNext();)
            if (it.next().contains("QtProject"))
                written << it.filePath();
        QCOMPARE(written, QStringList());
    }

    // Starts the built program in a home of its own, without a settings file, and checks its
    // output, its exit code and the settings it saves.
    void builtProgramStartsUnderGermanLanguage() {
        const QString home = tmp.filePath("home");
        const QString config = home + "/.config";
        QVERIFY(QDir().mkpath(config));
        // The build's own German catalogue must be there, or the program would run without one and
        // the test would show nothing about it.
        QVERIFY(QFile::exists(QStringLiteral(VELMORA_BIN_DIR "/locale/de/LC_MESSAGES/default.mo")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LANG", "de_DE.UTF-8");
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // With this set the program ends by itself once its window has been shown, so the test
        // needs no signal and no click.
        env.insert("VELMORA_QUIT_WHEN_SHOWN", "1");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {});
        QVERIFY2(program.waitForFinished(60000),
                 "the program did not end after showing its window");
        const QByteArray err = program.readAllStandardError();
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        // Shows what the program wrote to standard error as the reason for a failure.
        QVERIFY2(program.exitCode() == 0, err.constData());
        QCOMPARE(program.readAllStandardOutput(), QByteArray("shown\n"));

        // The first run wrote the defaults when its window closed.
        const TIniFile settings(config + "/velmora.ini");
        // "/usr" is DefaultGsDir and "0" the first profile: values that a section without a file
        // behind it starts with.
        QCOMPARE(settings.ReadString("Config", "GsDir", QString()), QStringLiteral("/usr"));
        QCOMPARE(settings.ReadString("Config", "Settings", QString()), QStringLiteral("0"));
        QVERIFY(!QFile::exists(config + "/QtProject.conf"));
    }

    void everyWindowShowsTheProgramIcon() {
        // Run from the build tree: the copy beside the build's packaging files.
        const QString exeDir = QCoreApplication::applicationDirPath();
        // The lookup starts from the folder of the running program, so the path expected next
        // holds only if the test itself lies in the build's bin folder.
        QCOMPARE(exeDir, QStringLiteral(VELMORA_BIN_DIR));
        QCOMPARE(AppIconFile(exeDir), QStringLiteral(VELMORA_BINARY_DIR "/packaging/velmora.svg"));
        // An installed tree, also when moved elsewhere as a whole, uses its own.
        QTemporaryDir installed;
        // The icon is found relative to "bin", through the "share" folder beside it. A temporary
        // folder stands in for an installation prefix, which shows that no fixed path is involved.
        const QString svg = installed.filePath("share/icons/hicolor/scalable/apps/velmora.svg");
        QVERIFY(QDir().mkpath(QFileInfo(svg).path()) && QDir().mkpath(installed.filePath("bin")));
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora.svg"), svg));
        QCOMPARE(AppIconFile(installed.filePath("bin")), svg);
        QVERIFY(!AppIcon(installed.filePath("bin")).pixmap(32).isNull());

        // Has to come before InstallAppIcon; otherwise an icon found afterwards would not prove
        // that the call set it.
        QVERIFY(QApplication::windowIcon().isNull()); // Qt sets none of its own
        InstallAppIcon();
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        // A picture, not just a name: the SVG support is there.
        const QImage picture = icon.pixmap(48).toImage();
        QVERIFY(!picture.isNull());
        // A pixmap's size is in device pixels: at a ratio of 2, asking for 48 gives 96 by 96.
        QCOMPARE(picture.size(), QSize(48, 48) * picture.devicePixelRatio());
        QVERIFY(picture.pixelColor(24, 24).alpha() > 0); // drawn, not blank

        TfrmVelmora main(nullptr, ini());
        TfrmShow viewer;
        TShellDirDialog dirDialog;
        QMessageBox box;
        // A window without an icon of its own returns the application's. Equal cache keys mean the
        // same icon, not just a similar one. The list's type is spelled out because the pointers
        // have different types and a plain braced list would not compile.
        for (QWidget* window : std::initializer_list<QWidget*>{&main, &viewer, &dirDialog, &box})
            QVERIFY2(window->windowIcon().cacheKey() == icon.cacheKey(),
                     window->metaObject()->className());
    }

    void commandLineArguments_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("help");
        QTest::addColumn<bool>("version");
        QTest::addColumn<QStringList>("paths");
        QTest::newRow("none") << QStringList{} << false << false << QStringList{};
        QTest::newRow("files and a folder") << QStringList{"a.ps", "/tmp/b", "c d.ps"} << false
                                            << false << QStringList{"a.ps", "/tmp/b", "c d.ps"};
        // A lone "-" is dropped like an option and does not stand for standard input.
        QTest::newRow("other options ignored") << QStringList{"-x", "--new-window", "a.ps", "-"}
                                               << false << false << QStringList{"a.ps"};
        // A help request does not discard the paths; they are still parsed and returned.
        QTest::newRow("help") << QStringList{"a.ps", "--help"} << true << false
                              << QStringList{"a.ps"};
        QTest::newRow("version") << QStringList{"--version"} << false << true << QStringList{};
        // After "--" the rest are names, even those that look like options, so "--help" becomes a
        // path and Help stays false.
        QTest::newRow("names after --") << QStringList{"--", "--help", "-x.ps"} << false << false
                                        << QStringList{"--help", "-x.ps"};
        // A file URL becomes a local path with its escapes decoded, "%20" to a space; a URL of
        // another scheme is left out.
        QTest::newRow("file URL") << QStringList{"file:///tmp/a%20b.ps", "https://example.org/c.ps"}
                                  << false << false << QStringList{"/tmp/a b.ps"};
    }
    void commandLineArguments() {
        QFETCH(QStringList, args);
        QFETCH(bool, help);
        QFETCH(bool, version);
        QFETCH(QStringList, paths);
        const TStartupArgs parsed = ParseStartupArgs(args);
        QCOMPARE(parsed.Help, help);
        QCOMPARE(parsed.Version, version);
        QCOMPARE(parsed.Paths, paths);
    }

    // The last two rows expect no saved folder, as the program then answers on the command line
    // and opens no window.
    void builtProgramTakesFilesAndFoldersFromTheCommandLine_data() {
        QTest::addColumn<QStringList>("args"); // "<dir>" stands for the folder of PostScript files
        QTest::addColumn<QString>("output");   // what it prints; "shown" when it opened its window
        QTest::addColumn<QString>(
            "sourceDir"); // the saved source folder ("" when nothing was saved)
        QTest::addColumn<QString>("patterns");
        QTest::newRow("folder") << QStringList{"<dir>"} << "shown\n"
                                << "<dir>/"
                                << "*.ps";
        // The patterns keep the order of the arguments, b.ps before a.ps, and are joined with ";".
        QTest::newRow("files of one folder, an unknown option")
            << QStringList{"--new-window", "<dir>/b.ps", "<dir>/a.ps"} << "shown\n"
            << "<dir>/"
            << "b.ps;a.ps";
        QTest::newRow("help") << QStringList{"--help", "<dir>"} << "Usage: velmora [FILE...|FOLDER]"
                              << ""
                              << "";
        QTest::newRow("version") << QStringList{"<dir>", "--version"}
                                 << "velmora " VELMORA_TEST_VERSION "\n"
                                 << ""
                                 << "";
    }
    void builtProgramTakesFilesAndFoldersFromTheCommandLine() {
        QFETCH(QStringList, args);
        QFETCH(QString, output);
        QFETCH(QString, sourceDir);
        QFETCH(QString, patterns);
        // A new folder for each row, so that a settings file found or not found at the end belongs
        // to this row's run.
        QTemporaryDir work;
        const QString dir = work.filePath("berichte");
        QVERIFY(QDir().mkpath(dir));
        for (const char* name : {"a.ps", "b.ps"}) {
            QFile f(dir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString config = work.filePath("home/.config");
        QVERIFY(QDir().mkpath(config));
        // The rows are built before the folder exists, so the placeholder is replaced here, in the
        // arguments and in the expected value.
        args.replaceInStrings("<dir>", dir);
        sourceDir.replace("<dir>", dir);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", work.filePath("home"));
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("VELMORA_QUIT_WHEN_SHOWN", "1");
        // --help and --version answer without any display.
        env.insert("QT_QPA_PLATFORM", output == "shown\n" ? "offscreen" : "no-such-platform");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), args);
        QVERIFY(program.waitForFinished(60000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
        // Compares only the beginning, since the help text goes on after its usage line.
        QVERIFY2(out.startsWith(output), qPrintable(out));
        // For help and version, leaving no settings file behind is part of the expected result.
        if (sourceDir.isEmpty()) {
            QVERIFY(!QFile::exists(config + "/velmora.ini"));
            return;
        }
        const TIniFile settings(config + "/velmora.ini");
        // The window saves the folder as the newest entry of the Source history and the patterns
        // as that of the Dest history.
        QCOMPARE(settings.ReadString("Source", "History0", QString()), sourceDir);
        QCOMPARE(settings.ReadString("Dest", "History0", QString()), patterns);
        // Nothing converted.
        QCOMPARE(QDir(dir).entryList(QDir::Files), (QStringList{"a.ps", "b.ps"}));
    }

    // Waits until the program reports its window, sends SIGTERM, and checks that it ends normally
    // and has saved its settings.
    void builtProgramEndsOnSigtermAndSavesItsSettings() {
        // What a logout does: the window closes as if "Ende" were pressed.
        const QString home = tmp.filePath("term-home");
        const QString config = home + "/.config";
        QVERIFY(QDir().mkpath(config));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", config);
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // The window paints after the stop signals are handled, and says so.
        env.insert("VELMORA_SAY_WHEN_SHOWN", "1");
        QProcess program;
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(VELMORA_BIN_DIR "/velmora"), {});
        QVERIFY(program.waitForStarted(30000));
        QByteArray said;
        // The macro evaluates its expression again and again, so the += collects output that
        // arrives in pieces until the line is complete. Waiting matters: a SIGTERM that came
        // before the program handles it would simply kill it.
        QTRY_VERIFY_WITH_TIMEOUT((said += program.readAllStandardOutput()).endsWith('\n'), 30000);
        QCOMPARE(said, QByteArray("shown\n"));
        // Nothing is saved yet, so the file read at the end must have been written because of the
        // signal.
        QVERIFY(!QFile::exists(config + "/velmora.ini"));
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY2(program.waitForFinished(30000), "the program did not end on SIGTERM");
        // A process killed by the signal itself would be reported as CrashExit; NormalExit shows
        // that the program handled it and left by its usual way.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        const TIniFile settings(config + "/velmora.ini");
        QCOMPARE(settings.ReadString("Config", "GsDir", QString()), QStringLiteral("/usr"));
    }
};

// Creates the QApplication that the windows in these tests need and runs the slots. The class is
// declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(TestStartup)
#include "tst_Startup.moc"
