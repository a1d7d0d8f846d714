/*
 * Turns the window's controls into a TWindowRunRequest, drives one TWindowRun at a time and shows
 * its outcome. The start click runs a chain of checks, each of which shows its own message and
 * ends the click when it fails; after the last one StartRun reads the controls, connects the
 * signals and starts the thread. FRun doubles as the state: while it is set a run is going on, and
 * RunFinished clears it. Results gather in FRunResults as they arrive and feed the end text, the
 * folder button and the summary.
 */
#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsArguments.h"
#include "conversion/GsProcess.h"
#include "conversion/PdfCrypt.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "window/RunStatus.h"
#include "window/RunSummary.h"
#include "window/Show.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QLineEdit>
#include <QStyle>
#include <QUrl>

// The window's side of the conversion run: the checks at "Starten", the
// settings the run takes once, and what the window shows while the run goes
// on and when it ends. The run itself goes on the run core's threads.

namespace {

// The controls a run takes its settings from, locked while it goes on.
bool IsRunInput(QWidget* Widget) {
    // The casts also accept derived classes, so check boxes and radio buttons count as
    // QAbstractButton. The start button matches too, which is why LockRunInputs leaves it out by
    // name.
    return qobject_cast<QAbstractButton*>(Widget) || qobject_cast<QComboBox*>(Widget) ||
           qobject_cast<QLineEdit*>(Widget);
}

} // namespace

// ---- the run -----------------------------------------------------------------

void TfrmVelmora::btnConvertClick() {
    // During a run the button is "Abbrechen".
    if (FRun) {
        StopRun();
        return;
    }
    // A refused run leaves no earlier result in the status line.
    SetStatus(QString());
    FUi->btnOpenPdfDir->hide();
    if (FUi->edtPsFiles->currentText().isEmpty()) {
        ErrorMessage(QStringLiteral("Bitte geben Sie im Feld „Dateien“ mindestens eine Datei "
                                    "oder ein Muster an."));
        FUi->PageControl->setCurrentWidget(FUi->TabSheet1);
        FUi->edtPsFiles->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The checks stop at the first that fails, so one click brings at most one of their messages.
    // ConfirmUnprotected stands last because it asks a question: the user answers it when nothing
    // else can refuse the run.
    if (!GsFolderUsable() || !DestFolderUsable() || !MergeFileUsable())
        return;
    if (!PdfAWithoutSecurity() || !PasswordFitsKeyLength() || !ConfirmUnprotected())
        return;
    StartRun();
}

// Passes the field through RunGsDir just as RunRequest does, so the folder tested here is the one
// the run gets. An empty answer from GsProgramProblem means usable; otherwise it is the path shown
// under the message.
bool TfrmVelmora::GsFolderUsable() {
    const QString Tried = GsProgramProblem(RunGsDir(FUi->edtGsDir->text()));
    if (Tried.isEmpty())
        return true;
    ErrorMessage(GsNotFoundText() + QStringLiteral("\r\n") + ShowablePath(Tried));
    FUi->PageControl->setCurrentWidget(FUi->TabSheet2);
    FUi->edtGsDir->setFocus(Qt::OtherFocusReason);
    return false;
}

bool TfrmVelmora::DestFolderUsable() {
    const QString Problem = DestDirError(FUi->edtPdfDir->currentText());
    if (Problem.isEmpty())
        return true;
    ErrorMessage(Problem);
    return false;
}

// A name of blanks counts as missing. Without the merge box ticked the field is not looked at.
bool TfrmVelmora::MergeFileUsable() {
    if (!FUi->cbMerge->isChecked() || !FUi->edtMergeFile->currentText().trimmed().isEmpty())
        return true;
    ErrorMessage(QStringLiteral("Bitte geben Sie den Namen der PDF-Datei an, in die die Dateien "
                                "zusammengefasst werden."));
    FUi->edtMergeFile->setFocus(Qt::OtherFocusReason);
    return false;
}

// An empty result is what tells TWindowRun to convert the files one by one, so it must stay empty
// while the merge box is off.
QString TfrmVelmora::MergeFilePath() const {
    if (!FUi->cbMerge->isChecked())
        return QString();
    // A name alone goes into the PDF folder, or beside the sources.
    const QString Name = FUi->edtMergeFile->currentText();
    if (Name.startsWith(u'/'))
        return Name;
    // The PDF folder wins over the source folder. With an empty PDF folder, source folder
    // "/home/in" and name "all.pdf", the result is "/home/in/all.pdf"; with both folders empty the
    // name stays relative.
    const QString Dir = FUi->edtPdfDir->currentText().isEmpty() ? FUi->edtPsDir->currentText()
                                                                : FUi->edtPdfDir->currentText();
    return Dir.isEmpty() ? Name : QDir(Dir).filePath(Name);
}

// Takes a snapshot in the GUI thread, so the run's own thread never has to touch a widget.
TWindowRunRequest TfrmVelmora::RunRequest() {
    TWindowRunRequest R;
    R.SourceDir = FUi->edtPsDir->currentText();
    R.Patterns = FUi->edtPsFiles->currentText();
    TRunSettings& S = R.Settings;
    S.GsDir = RunGsDir(FUi->edtGsDir->text());
    S.DestDir = FUi->edtPdfDir->currentText();
    S.Profile = PdfProfileFor(SettingsItemIndex());
    S.KeyLength = KeyLength();
    S.Password = ShareSecret(Password());
    S.Permissions = PermissionValue(Restrictions());
    S.NoLimit = FUi->cbNoLimit->isChecked();
    S.Encrypt = FUi->cbEncrypt->isChecked();
    S.TimeLimitMs = TimeLimitMs();
    // Shifting by 20 turns MiB into bytes. The cast comes first because 4096 MiB are 4294967296
    // bytes, more than 32 bits hold.
    S.MemoryBudget = qint64(MemoryPerFileMiB()) << 20;
    S.PdfOptions = PdfOptions();
    S.Jobs = Jobs();
    S.Engine = FEngineKind;
    R.MergeFile = MergeFilePath();
    return R;
}

// The signals are connected before Start, so not even the first filesListed can be missed. The
// clock starts here as well, so the elapsed time shown includes the search for files.
void TfrmVelmora::StartRun() {
    FRun = std::make_unique<TWindowRun>(RunRequest(), this);
    FRunResults.clear();
    FRunTotal = 0;
    FRunClock.start();
    connect(FRun.get(), &TWindowRun::filesListed, this, [this](int Total) {
        FRunTotal = Total;
        FRunResults.reserve(size_t(Total));
        SetStatus(RunProgressText(0, Total, 0, 0));
    });
    // The index is ignored: results are kept in the order they arrive, which need not be the order
    // of the file list when several jobs run.
    connect(FRun.get(), &TWindowRun::fileDone, this,
            [this](int, const TFileResult& R) { FRunResults.push_back(R); });
    connect(FRun.get(), &TWindowRun::progress, this, [this](int Done, int Failed) {
        // News queued before the stop may still arrive after it; without this test it would
        // overwrite the "Wird abgebrochen …" text.
        if (!FRun->Stopping())
            SetStatus(RunProgressText(Done, FRunTotal, Failed, FRunClock.elapsed()));
    });
    connect(FRun.get(), &TWindowRun::problem, this,
            [](const QString& Text) { ErrorMessage(Text); });
    connect(FRun.get(), &TWindowRun::finished, this, &TfrmVelmora::RunFinished);
    LockRunInputs(true);
    SetActivity(true);
    SetStatus(QStringLiteral("Dateien werden gesucht …"));
    FRun->Start();
}

// Returns at once without waiting for the run; FRun stays set until finished() arrives. The button
// is disabled because a second stop would do nothing, and LockRunInputs(false) enables it again.
void TfrmVelmora::StopRun() {
    if (!FRun || FRun->Stopping())
        return;
    FRun->Stop();
    SetStatus(QStringLiteral("Wird abgebrochen …"));
    FUi->btnConvert->setEnabled(false);
}

// Dropping FRun first joins the thread and, after a stop, resets the process-wide cancel. It also
// makes the next click on the button a start instead of a stop.
void TfrmVelmora::RunFinished(const TRunCounts& Counts, bool Stopped) {
    // The pool's threads are gone, and with the run its stop.
    FRun.reset();
    int Failed = 0;
    for (const TFileResult& R : FRunResults)
        Failed += R.Converted() ? 0 : 1;
    SetActivity(false);
    LockRunInputs(false);
    SetStatus(RunEndText(Counts, Failed, Stopped));
    FUi->btnOpenPdfDir->setVisible(Counts.Converted > 0);
    FLastPdf.clear();
    // The last converted result to arrive wins; btnOpenPdfDirClick takes its folder from it.
    for (const TFileResult& R : FRunResults)
        if (R.Converted())
            FLastPdf = R.Target;
    emit runEnded();
    if (FCloseAfterRun) {
        // Cleared before close(), so that a close which is refused is not tried again after the
        // next run. A window about to close shows no summary.
        FCloseAfterRun = false;
        close();
        return;
    }
    if (Failed > 0)
        ShowSummary();
}

void TfrmVelmora::ShowSummary() {
    if (!FSummary)
        FSummary = std::make_unique<TfrmRunSummary>(this);
    FSummary->SetViewer(OutputViewer());
    FSummary->SetResults(FRunResults, int(FRunResults.size()));
    FSummary->show();
    FSummary->raise();
    FSummary->activateWindow();
}

// Locking and unlocking form a pair through FLocked, which holds the controls this lock disabled.
// Those already disabled before the run are not recorded and so stay disabled after it.
void TfrmVelmora::LockRunInputs(bool Lock) {
    LoadIcons(); // the button's picture changes with its text
    if (Lock) {
        FLocked.clear();
        for (QWidget* Page : {FUi->TabSheet1, FUi->TabSheet2})
            for (QWidget* W : Page->findChildren<QWidget*>())
                if (W != FUi->btnConvert && IsRunInput(W) && W->isEnabled()) {
                    FLocked << W;
                    W->setEnabled(false);
                }
        FUi->btnConvert->setText(QStringLiteral("Abbrechen"));
        FUi->btnConvert->setToolTip(QStringLiteral("Konvertierung abbrechen"));
        FUi->btnConvert->setIcon(style()->standardIcon(QStyle::SP_MediaStop));
        return;
    }
    for (QWidget* W : std::as_const(FLocked))
        if (W)
            W->setEnabled(true);
    FLocked.clear();
    FUi->btnConvert->setEnabled(true);
    FUi->btnConvert->setText(QStringLiteral("Starten"));
    FUi->btnConvert->setToolTip(QStringLiteral("Konvertierung starten"));
    FUi->btnConvert->setIcon(style()->standardIcon(QStyle::SP_MediaPlay));
}

void TfrmVelmora::btnOpenPdfDirClick() {
    if (FLastPdf.isEmpty())
        return;
    const qsizetype Cut = FLastPdf.lastIndexOf(u'/');
    // For "/home/x/a.pdf" the cut is at 7 and the folder is "/home/x". For "/a.pdf" the cut is at
    // 0, where left(0) would give an empty path, hence the literal root.
    const QString Folder = Cut <= 0 ? QStringLiteral("/") : FLastPdf.left(Cut);
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(Folder)))
        ErrorMessage(QStringLiteral("Das Verzeichnis kann nicht geöffnet werden: ") +
                     ShowablePath(Folder));
}

bool TfrmVelmora::PasswordFitsKeyLength() {
    // RC4 takes the password in PDFDocEncoding, AES-256 as SASLprep leaves
    // it (no NUL, no control character): a character the key length cannot
    // carry would fail every file of the run with the same message.
    if (FUi->cbNoLimit->isChecked())
        return true;
    // The check needs no more of a job than key length and password; the other fields keep their
    // defaults.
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

// Refuses when PDF/A is on, "no limits" is off and at least one of a permission bit or a password
// is set. A password alone is enough to refuse.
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
    // 0 is the index of "Fortfahren", the one entry in the button list; any other answer counts as
    // a no.
    return choice == 0;
}

// 128 is the fallback when neither of the other two buttons is checked. SetKeyLength mirrors this:
// a text it does not know selects 128.
QString TfrmVelmora::KeyLength() const {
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

// cbEncrypt is not part of these flags; RunRequest hands it on separately as Encrypt.
TRestrictions TfrmVelmora::Restrictions() const {
    TRestrictions r;
    r.NoPrint = FUi->cbNoPrint->isChecked();
    r.LowPrint = FUi->cbLowPrint->isChecked();
    r.NoExtract = FUi->cbNoExtract->isChecked();
    r.NoEdit = FUi->cbNoEdit->isChecked();
    r.NoFill = FUi->cbNoFill->isChecked();
    return r;
}

qint64 TfrmVelmora::TimeLimitMs() const {
    // Widened before the multiplication, so a long limit in seconds cannot overflow an int.
    return qint64(TimeoutSeconds()) * 1000;
}

TSecret TfrmVelmora::Password() const {
    return TSecret::FromText(FUi->edtPassword->text());
}

TPdfOptions TfrmVelmora::PdfOptions() const {
    TPdfOptions options;
    options.PdfA = FUi->cbPdfA->isChecked();
    options.EpsCrop = FUi->cbEpsCrop->isChecked();
    // The box offers rotation while the option forbids it, hence the negation.
    options.NoAutoRotate = !FUi->cbAutoRotate->isChecked();
    options.Gray = FUi->cbGray->isChecked();
    options.Linearize = FUi->cbLinearize->isChecked();
    options.Paper = Paper();
    return options;
}
void TfrmVelmora::SetStatus(const QString& Text) {
    FUi->lblStatus->setText(Text);
}

void TfrmVelmora::SetActivity(bool On) {
    if (On) {
        FUi->BarProgress->setStatus(psOn);
        return;
    }
    FUi->BarProgress->setStatus(psOff);
    FUi->BarProgress->Reset();
}

// FViewer is the pointer in use and may already be set; FOwnViewer owns just the viewer created
// here, which has no parent to delete it.
TfrmShow* TfrmVelmora::OutputViewer() {
    if (!FViewer) {
        FOwnViewer = std::make_unique<TfrmShow>();
        FViewer = FOwnViewer.get();
    }
    return FViewer;
}
