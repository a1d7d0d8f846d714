#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "conversion/GsArguments.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfCrypt.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "window/Show.h"
#include "window/ShowReport.h"

// The window's side of the conversion run: the checks at "Starten" and the
// answers the run reads from the controls.

// ---- the run -----------------------------------------------------------------

void TfrmVelmora::btnConvertClick() {
    if (FUi->edtPsFiles->currentText().isEmpty()) {
        ErrorMessage(QStringLiteral("Bitte geben Sie im Feld „Dateien“ mindestens eine Datei "
                                    "oder ein Muster an."));
        FUi->PageControl->setCurrentWidget(FUi->TabSheet1);
        FUi->edtPsFiles->setFocus(Qt::OtherFocusReason);
        return;
    }
    if (!PdfAWithoutSecurity() || !PasswordFitsKeyLength() || !ConfirmUnprotected())
        return;
    ++FRunDepth;
    TConversionRun(*this).Execute();
    --FRunDepth;
    if (FRunDepth == 0 && FCloseAfterRun) {
        FCloseAfterRun = false;
        // The stop is over: another window or run in this program starts afresh.
        TGsProcess::ResetCancel();
        close();
    }
}

bool TfrmVelmora::PasswordFitsKeyLength() {
    // RC4 takes the password in PDFDocEncoding, AES-256 as SASLprep leaves
    // it (no NUL, no control character): a character the key length cannot
    // carry would fail every file of the run with the same message.
    if (FUi->cbNoLimit->isChecked())
        return true;
    TGsJob Job;
    Job.KeyLength = KeyLength();
    Job.Password = ShareSecret(Password());
    const QString Problem = SecurityPasswordError(Job);
    if (Problem.isEmpty())
        return true;
    ErrorMessage(Problem);
    FUi->PageControl->setCurrentWidget(FUi->TabSheet2);
    FUi->edtPassword->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfrmVelmora::PdfAWithoutSecurity() {
    // As velmora-cli refuses --pdfa beside a password or restriction.
    if (!FUi->cbPdfA->isChecked() || FUi->cbNoLimit->isChecked() ||
        (PermissionBits() == 0 && FUi->edtPassword->text().isEmpty()))
        return true;
    ErrorMessage(QStringLiteral("PDF/A-2b erlaubt keine Verschlüsselung. Bitte wählen Sie "
                                "„keine Einschränkungen“ oder schalten Sie PDF/A-2b aus."));
    FUi->PageControl->setCurrentWidget(FUi->TabSheet2);
    FUi->cbPdfA->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfrmVelmora::ConfirmUnprotected() {
    // Without a password Ghostscript writes no security at all: the boxes
    // would be ignored without a word.
    if (PermissionBits() == 0 || !FUi->edtPassword->text().isEmpty())
        return true;
    // The cancelling button has the focus: Enter alone converts nothing.
    const int choice = ShowSelectDialog(
        DialogTypeCaption(mtWarning),
        QStringLiteral("Einschränkungen wirken nur mit einem Kennwort. Ohne Schutz fortfahren?"),
        mtWarning, TFontStyles(), {QStringLiteral("Fortfahren")}, QString(), 0, -1,
        QStringLiteral("Abbrechen"));
    return choice == 0;
}

bool TfrmVelmora::ConvertFile(const QString& GsDir, const QString& PsFile, const QString& DestDir,
                              const QString& Profile, const QString& KeyLength,
                              const QString& Password, qint32 Permissions) {
    // Its message boxes show the file as the run's do.
    TShowableReport report(*this);
    report.SetFile(PsFile, DestDir);
    return TGsConversion(report).ConvertFile(GsDir, PsFile, DestDir, Profile, KeyLength, Password,
                                             Permissions, FUi->cbNoLimit->isChecked(),
                                             FUi->cbEncrypt->isChecked(), TimeLimitMs());
}

bool TfrmVelmora::RunGhostscript(const QString& Program, const QStringList& Args,
                                 const QString& WorkDir) {
    return TGsConversion(*this).RunGhostscript(Program, Args, WorkDir);
}

QString TfrmVelmora::GsDirText() { return FUi->edtGsDir->text(); }
QString TfrmVelmora::PatternsText() { return FUi->edtPsFiles->currentText(); }
int TfrmVelmora::ProfileIndex() { return SettingsItemIndex(); }
bool TfrmVelmora::KeyLength40() { return FUi->rdb40->isChecked(); }

QString TfrmVelmora::KeyLength() {
    if (FUi->rdb40->isChecked())
        return QStringLiteral("40");
    return FUi->rdb256->isChecked() ? QString::fromLatin1(Aes256KeyLength) : QStringLiteral("128");
}

void TfrmVelmora::SetKeyLength(const QString& KeyLength) {
    QRadioButton* button = FUi->rdb128;
    if (KeyLength == QLatin1String("40"))
        button = FUi->rdb40;
    else if (KeyLength == QLatin1String(Aes256KeyLength))
        button = FUi->rdb256;
    button->setChecked(true);
}

TRestrictions TfrmVelmora::Restrictions() {
    TRestrictions r;
    r.NoPrint = FUi->cbNoPrint->isChecked();
    r.LowPrint = FUi->cbLowPrint->isChecked();
    r.NoExtract = FUi->cbNoExtract->isChecked();
    r.NoEdit = FUi->cbNoEdit->isChecked();
    r.NoFill = FUi->cbNoFill->isChecked();
    return r;
}

qint64 TfrmVelmora::TimeLimitMs() { return qint64(TimeoutSeconds()) * 1000; }

QString TfrmVelmora::SourceDir() { return FUi->edtPsDir->currentText(); }
QString TfrmVelmora::DestDir() { return FUi->edtPdfDir->currentText(); }
TSecret TfrmVelmora::Password() { return TSecret::FromText(FUi->edtPassword->text()); }
bool TfrmVelmora::NoLimit() { return FUi->cbNoLimit->isChecked(); }
bool TfrmVelmora::Encrypt() { return FUi->cbEncrypt->isChecked(); }

TPdfOptions TfrmVelmora::PdfOptions() {
    TPdfOptions options;
    options.PdfA = FUi->cbPdfA->isChecked();
    options.EpsCrop = FUi->cbEpsCrop->isChecked();
    options.NoAutoRotate = !FUi->cbAutoRotate->isChecked();
    return options;
}

void TfrmVelmora::SetStatus(const QString& Text) { FUi->lblStatus->setText(Text); }

void TfrmVelmora::SetActivity(bool On) {
    FActiveRuns = std::max(0, FActiveRuns + (On ? 1 : -1));
    if (FActiveRuns > 0) {
        FUi->BarProgress->setStatus(psOn);
        return;
    }
    FUi->BarProgress->setStatus(psOff);
    FUi->BarProgress->Reset();
}

TfrmShow* TfrmVelmora::OutputViewer() {
    if (!FViewer) {
        FOwnViewer = std::make_unique<TfrmShow>();
        FViewer = FOwnViewer.get();
    }
    return FViewer;
}

void TfrmVelmora::ClearOutput() { TShowReport(*OutputViewer()).ClearOutput(); }
void TfrmVelmora::ShowOutput(const QString& Text) { TShowReport(*OutputViewer()).ShowOutput(Text); }
void TfrmVelmora::ReportError(const QString& Message) { TShowReport(*OutputViewer()).ReportError(Message); }
