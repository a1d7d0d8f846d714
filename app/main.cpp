// Start-up: --help and --version before anything else; then Qt's own state
// kept out of the home, the session bus and the fonts (at once, see
// StartupOverlap.h), the catalogue layer (the program's and Qt's), the
// main window (whose creation reads the settings, which its controls take
// once it has been mapped), the files or folders named
// on the command line, and the event loop until the main window closes. The
// program icon and libqpdf come once the main window has been painted; the
// output viewer and the directory dialog are made by the main window when
// they are first needed. Made here, they delayed its first paint (the
// dialog's folder model reads the root folder, with icons and file types, as
// soon as the event loop runs). On the way out the main window writes its settings and
// its history fields their sections.
#include "app/StartupArgs.h"
#include "app/StartupOverlap.h"
#include "app/StartupProbe.h"
#include "common/Catalogue.h"
#include "common/CoreDumps.h"
#include "common/QtState.h"
#include "conversion/PdfCrypt.h"
#include "conversion/StopSignals.h"
#include "dialogs/AfterFirstPaint.h"
#include "dialogs/AppIcon.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/StyleCache.h"
#include "window/CloseOnStop.h"
#include "window/VelmoraMain.h"
#include "window/WaitCursor.h"

#include <QApplication>
#include <QTimer>
#include <QTranslator>

#include <cstdio>

namespace {

// Qt's own options are taken out by QApplication; these two must answer
// without a display, so they are looked for first.
QStringList RawArguments(int argc, char* argv[]) {
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    return args;
}

} // namespace

int main(int argc, char* argv[]) {
    const TStartupArgs early = ParseStartupArgs(RawArguments(argc, argv));
    if (early.Help || early.Version) {
        const QString text =
            early.Help ? StartupHelpText() : QStringLiteral("velmora " VELMORA_VERSION "\n");
        std::fputs(text.toLocal8Bit().constData(), stdout);
        return 0;
    }
    DisableCoreDumps();
    QApplication app(argc, argv);
    KeepQtStateOutOfHome();
    // The session bus connects while the fonts load (see StartupOverlap.h).
    TStartupOverlap overlap;
    overlap.Begin();
    InitCatalogues();
    // Qt's own texts (file dialog, message-box buttons) in the same language:
    // from the "default" domain first (the translator installed last is asked
    // first), then from Qt's own catalogue.
    QTranslator qtCatalogue;
    if (LoadQtCatalogue(qtCatalogue))
        QApplication::installTranslator(&qtCatalogue);
    CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    InstallWaitCursor();

    // The controls take the settings once show() has asked for the window to
    // be mapped, while the window manager frames it.
    TfrmVelmora frmVelmora(nullptr, QString(), TfrmVelmora::TFill::AfterMap);
    SetMainForm(&frmVelmora);
    // Qt's SVG support and the drawing of the icon (with a font of its own)
    // would delay the window's first paint by some 5 ms; every window, the
    // main window too, takes the icon up when it comes. libqpdf, which the
    // password check and every run need, loads in the background then.
    TAfterFirstPaint::Install(&frmVelmora, [] {
        InstallAppIcon();
        PreloadPdfLibrary();
    });

    // Start-up benchmark only: see StartupProbe.h.
    TStartupProbe::InstallIfRequested(&frmVelmora);
    TStopSignals StopSignals;
    StopSignals.Install();
    CloseOnStop(StopSignals, frmVelmora);
    frmVelmora.show();
    // Needed by the first paint only, so read while the window manager works.
    PreloadGroupBoxFrame();
    // Once the loop runs, so that a refusal stands before the shown window.
    const QStringList paths = ParseStartupArgs(QApplication::arguments().mid(1)).Paths;
    if (!paths.isEmpty())
        QTimer::singleShot(0, &frmVelmora, [&frmVelmora, paths] { frmVelmora.OpenPaths(paths); });
    const int Status = QApplication::exec();
    // A session shorter than the loading of libqpdf ends after it.
    FinishPdfLibraryPreload();
    return Status;
}
