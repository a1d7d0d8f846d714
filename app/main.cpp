// Start-up: the catalogue layer first, then the windows in their fixed order
// (the main window, whose creation reads the settings; the output viewer; the
// directory dialog), then the event loop until the main window closes. On the
// way out the main window writes its settings and its history fields their
// sections.
#include "app/StartupProbe.h"
#include "common/Catalogue.h"
#include "common/CoreDumps.h"
#include "conversion/StopSignals.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "window/CloseOnStop.h"
#include "window/Show.h"
#include "window/VelmoraMain.h"
#include "window/WaitCursor.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    DisableCoreDumps();
    QApplication app(argc, argv);
    InitCatalogues();
    // Qt's own texts (message-box buttons) come from the "default" domain.
    CatalogueTranslator translator;
    QApplication::installTranslator(&translator);
    InstallWaitCursor();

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
