// Start-up: Qt's own state kept out of the home and the catalogue layer
// (the program's and Qt's) first, then the windows in their fixed order
// (the main window, whose creation reads the settings; the output viewer; the
// directory dialog), then the event loop until the main window closes. On the
// way out the main window writes its settings and its history fields their
// sections.
#include "app/StartupProbe.h"
#include "common/Catalogue.h"
#include "common/CoreDumps.h"
#include "common/QtState.h"
#include "conversion/Show.h"
#include "conversion/StopSignals.h"
#include "conversion/VelmoraMain.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char* argv[]) {
    DisableCoreDumps();
    QApplication app(argc, argv);
    KeepQtStateOutOfHome();
    InitCatalogues();
    // Qt's own texts (file dialog, message-box buttons) in the same language:
    // from the "default" domain first (the translator installed last is asked
    // first), then from Qt's own catalogue.
    QTranslator qtCatalogue;
    if (LoadQtCatalogue(qtCatalogue))
        QApplication::installTranslator(&qtCatalogue);
    CatalogueTranslator translator;
    QApplication::installTranslator(&translator);

    TfrmVelmora frmVelmora;
    SetMainForm(&frmVelmora);
    TfrmShow frmShow;
    frmShow.setObjectName(QStringLiteral("frmShow"));
    frmVelmora.SetOutputViewer(&frmShow);
    TShellDirDialog ShellDirDialog;
    frmVelmora.SetDirDialog(&ShellDirDialog);

    // Start-up benchmark only: see StartupProbe.h.
    TStartupProbe::InstallIfRequested(&frmVelmora);
    TStopSignals StopSignals;
    StopSignals.Install();
    CloseOnStop(StopSignals, frmVelmora);
    frmVelmora.show();
    const int rc = QApplication::exec();
    frmVelmora.SetDirDialog(nullptr);
    frmVelmora.SetOutputViewer(nullptr);
    return rc;
}
