#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "common/VersionInfo.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"

#include <QCoreApplication>

// The window's folder pickers and its information box.

TShellDirDialog* TfrmVelmora::DirDialog() {
    if (!FDirDialog) {
        FOwnDirDialog = std::make_unique<TShellDirDialog>();
        FDirDialog = FOwnDirDialog.get();
    }
    return FDirDialog;
}

bool TfrmVelmora::ChooseDirectory(const QString& Title, const QString& HomeDir, QString& Dir) {
    // Hidden folders shown, files can be listed, archives count as files.
    return DirDialog()->Execute(Title, true, true, true, HomeDir, Dir);
}

void TfrmVelmora::btnPsDirClick() {
    QString dir = FUi->edtPsDir->currentText();
    if (dir.isEmpty())
        dir = FDefPath;
    if (ChooseDirectory(QStringLiteral("Verzeichnis mit PS-Dateien"), QString(), dir))
        SourceFolderChosen(dir);
}

void TfrmVelmora::SourceFolderChosen(const QString& dir) {
    FUi->edtPsDir->setEditText(dir);
    FUi->edtPsDir->AddItem(dir);
    if (FUi->edtPdfDir->currentText().isEmpty()) {
        FUi->edtPdfDir->setEditText(dir);
        FUi->edtPdfDir->AddItem(dir);
    }
    if (FUi->edtPsFiles->currentText().isEmpty()) {
        const QString all = QStringLiteral("*.ps");
        FUi->edtPsFiles->setEditText(all);
        FUi->edtPsFiles->AddItem(all);
    }
}

void TfrmVelmora::DestSelectBtnClick() {
    QString dir = FUi->edtPdfDir->currentText();
    if (dir.isEmpty())
        dir = FUi->edtPsDir->currentText();
    if (dir.isEmpty())
        dir = FDefPath;
    if (!ChooseDirectory(QStringLiteral("Verzeichnis für Pdf-Dateien"), FUi->edtPsDir->currentText(), dir))
        return;
    FUi->edtPdfDir->setEditText(dir);
    FUi->edtPdfDir->AddItem(dir);
}

void TfrmVelmora::btnGsDirClick() {
    QString dir = FUi->edtGsDir->text();
    if (ChooseDirectory(QStringLiteral("Ghostscript-Verzeichnis:"), QString(), dir))
        FUi->edtGsDir->setText(dir);
}

QString InfoText(const QString& ExePath) {
    return GetVersionText(ExePath, QStringLiteral("Velmora"), QStringLiteral("3.1")) +
           QStringLiteral("\r\n") + ProgramMakerLine() + QStringLiteral("\r\n") + ProgramContactLine();
}

void TfrmVelmora::btnInfoClick() { InfoMessage(InfoText(QCoreApplication::applicationFilePath())); }

