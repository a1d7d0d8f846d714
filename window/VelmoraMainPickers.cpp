/*
 * Lets the user pick the source folder, source files, destination folder and Ghostscript folder,
 * and shows the information box. Each folder button hands a starting folder to the shared
 * directory dialog and writes to its field only after a choice; the file button uses Qt's own file
 * dialog. The source and destination fields and the file field also take each new text into their
 * lists through AddItem. SourceFolderChosen and FilesChosen are separate from the click handlers,
 * so they work without a dialog.
 */
#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "common/VersionInfo.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"

#include "common/TextUtils.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>

// The window's folder and file pickers and its information box.

TShellDirDialog* TfrmVelmora::DirDialog() {
    // FDirDialog may point to a dialog set from outside, which the window does not own; only one
    // made here is held by FOwnDirDialog. Later calls return the same dialog.
    if (!FDirDialog) {
        FOwnDirDialog = std::make_unique<TShellDirDialog>();
        FDirDialog = FOwnDirDialog.get();
    }
    return FDirDialog;
}

// Dir works both ways: callers put the starting folder in it and read the chosen one from it when
// the result is true.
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
    // Only empty fields get a default, so a destination or file pattern already entered survives a
    // change of source folder.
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
    // The starting folder is the first non-empty one of destination, source and FDefPath.
    if (dir.isEmpty())
        dir = FUi->edtPsDir->currentText();
    if (dir.isEmpty())
        dir = FDefPath;
    if (!ChooseDirectory(QStringLiteral("Verzeichnis für Pdf-Dateien"),
                         FUi->edtPsDir->currentText(), dir))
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
           QStringLiteral("\r\n") + ProgramMakerLine() + QStringLiteral("\r\n") +
           ProgramContactLine();
}

void TfrmVelmora::btnInfoClick() {
    InfoMessage(InfoText(QCoreApplication::applicationFilePath()));
}

void TfrmVelmora::btnPsFilesClick() {
    QFileDialog dialog(this, QStringLiteral("Postscript-Dateien auswählen"),
                       FUi->edtPsDir->currentText());
    dialog.setObjectName(QStringLiteral("OpenDialog"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // EPS files by the names the run takes for EPS (see "EPS auf Begrenzungsrahmen zuschneiden").
    dialog.setNameFilters({QStringLiteral("PS-Dateien (*.ps)"),
                           QStringLiteral("EPS-Dateien (*.eps *.epsf *.epsi)"),
                           QStringLiteral("alle (*)")});
    dialog.setDefaultSuffix(QStringLiteral("ps"));
    dialog.setOption(QFileDialog::ReadOnly, false);
    dialog.setSizeGripEnabled(true);
    if (dialog.exec() != QDialog::Accepted)
        return;
    FilesChosen(dialog.selectedFiles());
}

void TfrmVelmora::FilesChosen(const QStringList& files) {
    if (files.isEmpty())
        return;
    // The first file's folder stands for all of them, since only bare names are kept below.
    const QString folder = QFileInfo(files.first()).absolutePath();
    const QString withDelimiter = folder.endsWith(PathDelimiter) ? folder : folder + PathDelimiter;
    // The comparison includes the closing delimiter, so the same folder typed without it is
    // rewritten and added once more.
    if (withDelimiter != FUi->edtPsDir->currentText()) {
        FUi->edtPsDir->setEditText(withDelimiter);
        FUi->edtPsDir->AddItem(withDelimiter);
    }
    QStringList names;
    for (const QString& file : files)
        names.append(QFileInfo(file).fileName());
    // Picking a.ps and b.ps gives "a.ps;b.ps", which replaces the field's earlier text.
    const QString joined = names.join(u';');
    FUi->edtPsFiles->setEditText(joined);
    FUi->edtPsFiles->AddItem(joined);
}
