#pragma once
// The main window: source folder, file names or wildcards, destination folder
// and restrictions on the first page; key length, password, output medium, PDF
// options and Ghostscript folder on the second; "Starten" runs the conversion.
// Its texts are German and never translated. It reads the settings file when
// it is created and writes it when it is destroyed.
#include "conversion/GsArguments.h"
#include "conversion/GsEngine.h"
#include "conversion/RunPool.h"
#include "settings/SettingsSchema.h"
#include "window/WindowRun.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QThread>
#include <QWidget>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class TfrmRunSummary;
class TfrmShow;
class TShellDirDialog;

namespace Ui {
class TfrmVelmora;
}

// The settings file of the program at ExePath: the executable's base name
// with "ini" added (unless the base name already holds a dot) in AppDataDir.
QString SettingsFileName(const QString& ExePath, const QString& AppDataDir);

// The three lines of the information box for the program at ExePath: its
// name and version, its years and maker, how to reach the maker.
QString InfoText(const QString& ExePath);

class TfrmVelmora : public QWidget {
    Q_OBJECT
public:
    // When the controls take the settings read: at once, or right after the
    // first show() has asked the window system to map the window, so that the
    // window manager frames it in the meantime (the program's way). The size
    // and place the window opens with do not depend on the controls' values,
    // and its first paint shows them either way.
    enum class TFill { AtOnce, AfterMap };

    // Reads the settings file `IniName` (empty: the program's own one).
    explicit TfrmVelmora(QWidget* Parent = nullptr, const QString& IniName = QString(),
                         TFill Fill = TFill::AtOnce);
    // Writes the settings, then lets the history fields write their sections.
    ~TfrmVelmora() override;

    // The output viewer. Without one the window makes its own when output is
    // first to be shown, as the program does.
    void SetOutputViewer(TfrmShow* Viewer) { FViewer = Viewer; }
    TfrmShow* OutputViewer();

    // The directory dialog. Without one the window makes its own when a
    // folder is first to be chosen, as the program does.
    void SetDirDialog(TShellDirDialog* Dialog) { FDirDialog = Dialog; }
    TShellDirDialog* DirDialog();

    const QString& DefPath() const { return FDefPath; }
    const QString& Ininame() const { return FIniname; }
    // Item index of the output medium group, -1 when no item is selected.
    int SettingsItemIndex() const;
    void SetSettingsItemIndex(int Index);
    // A run goes on: "Starten" is "Abbrechen" and the run's inputs are locked.
    bool Running() const { return FRun != nullptr; }
    // The summary of the last run that had failures (null before one).
    TfrmRunSummary* RunSummary() const { return FSummary.get(); }
    // The engine of the window's runs (resident unless a benchmark or test
    // compares it with one Ghostscript per file).
    void SetEngineKind(TGsEngineKind Kind) { FEngineKind = Kind; }
    // The time limit per file, in seconds (0: none), from "Timeout" in the
    // settings file's [Config]; absent or not a number of seconds: the standard.
    int TimeoutSeconds() const { return FConfig.Timeout.Value; }
    // The memory one file may take, in MiB (0: no limit), from "MemoryPerFile"
    // in [Config]; absent or not a number of MiB: the standard.
    int MemoryPerFileMiB() const { return FConfig.MemoryPerFile.Value; }
    // The Ghostscript jobs a run may start at once, from "Jobs" in [Config];
    // absent or not a number from 1 to 256: one per core.
    int Jobs() const { return FConfig.Jobs.Value; }

    // Fills the fields from files or folders named outside the window (a
    // drop, the command line): one folder becomes the source folder as if
    // chosen with its button; files of one folder become the source folder
    // and the file field as the file picker fills them. Anything else is
    // refused with a message; nothing is converted. False when refused or
    // when nothing was named.
    bool OpenPaths(const QStringList& Paths);

    // Handlers of the controls.
    void btnConvertClick();
    void btnPsFilesClick();
    void edtPwdAgainExit();
    void cbNoLimitClick();
    void cbLimitsClick();
    void cbNoPrintClick();
    void cbLowPrintClick();
    void btnQuitClick();
    void btnPsDirClick();
    void DestSelectBtnClick();
    void btnGsDirClick();
    void btnInfoClick();
    void btnOpenPdfDirClick();

    // Takes up the settings (TFill::AfterMap) once the window is mapped.
    void setVisible(bool Visible) override;

signals:
    // A run has ended and the window shows its result.
    void runEnded();

protected:
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void dragEnterEvent(QDragEnterEvent* Event) override;
    void dragMoveEvent(QDragMoveEvent* Event) override;
    void dropEvent(QDropEvent* Event) override;

private:
    // Reads the settings file into FConfig; FillControls shows what was read
    // in the controls and loads the histories (once, see TFill).
    void FormCreate(const QString& IniName);
    void FillControls();
    void FormDestroy();
    // Puts the window where it was at the last close, when that place is
    // still on a screen (see PlacementOnScreens); else it opens where the
    // desktop puts it, at its laid-out size.
    void RestorePlacement();
    TWindowPlacement CurrentPlacement() const;
    // Tells the user once, at start-up, of a settings file that is not used
    // or a stored password that could not be read.
    void TellSettingsProblem();
    void SetupControls();
    // The buttons that show a picture, and the pictures themselves, loaded
    // once the window has been painted (or when a run needs them first).
    QList<QAbstractButton*> IconButtons() const;
    void LoadIcons();
    void ConnectHandlers();
    // The size the layout gives the window is its smallest size; the two
    // password fields are equally wide. Both follow the font.
    void UpdateLayoutLimits();
    // The source folder as its button sets it, and the files as the file
    // picker sets them.
    void SourceFolderChosen(const QString& Dir);
    void FilesChosen(const QStringList& Files);
    // Puts the focus into the password field once the focus change that
    // found the mismatch is over.
    void FocusPasswordLater();
    // Warns, once per entry, of a password the settings file cannot keep as
    // it is (see StoredPasswordKeeps) and of one longer than the RC4 key
    // lengths take.
    void WarnOfPasswordLimits();
    // The checks at "Starten". A password the chosen key length cannot carry
    // is refused with a message (false). A run whose restrictions would go
    // without a password is asked about; true when the run goes ahead.
    bool PasswordFitsKeyLength();
    bool ConfirmUnprotected();
    // PDF/A forbids encryption: with "PDF/A-2b" a password that would
    // encrypt, or a restriction, is refused with a message (false).
    bool PdfAWithoutSecurity();
    void ApplyPermissions(int Bits);
    int PermissionBits() const;
    // The fields from the stored password; FKeepStoredPassword when it could
    // not be read.
    void LoadStoredPassword();
    QString StoredPassword();
    // Opens the directory dialog; true with Dir set when the user chose one.
    bool ChooseDirectory(const QString& Title, const QString& HomeDir, QString& Dir);

    // The run: the checks at "Starten" (a refusal tells why, shows the
    // field and converts nothing), its settings taken once, its start, stop
    // and end.
    bool GsFolderUsable();
    bool DestFolderUsable();
    // With "In eine PDF-Datei zusammenfassen": a name is given; and the
    // merged PDF it names (empty without the box).
    bool MergeFileUsable();
    QString MergeFilePath() const;
    TWindowRunRequest RunRequest();
    void StartRun();
    void StopRun();
    void RunFinished(const TRunCounts& Counts, bool Stopped);
    void ShowSummary();
    void LockRunInputs(bool Lock);

    // "40", "128" or "256" (AES) as the key length group shows it.
    QString KeyLength() const;
    void SetKeyLength(const QString& KeyLength);
    TRestrictions Restrictions() const;
    qint64 TimeLimitMs() const;
    // The PDF options as the boxes and the paper choice show them.
    TPdfOptions PdfOptions() const;
    // The paper size chosen (one of PaperSizes; empty: "wie im Dokument"),
    // and the choice for one (a name that is none of them: "wie im Dokument").
    QString Paper() const;
    void SetPaper(const QString& Paper);
    // The password taken out of its field.
    TSecret Password() const;
    void SetStatus(const QString& Text);
    void SetActivity(bool On);

    std::unique_ptr<Ui::TfrmVelmora> FUi;
    QButtonGroup* FSettingsGroup = nullptr;
    TfrmShow* FViewer = nullptr;
    std::unique_ptr<TfrmShow> FOwnViewer;
    TShellDirDialog* FDirDialog = nullptr;
    std::unique_ptr<TShellDirDialog> FOwnDirDialog;
    QString FDefPath;
    QString FIniname;
    // [Config] as read; saved with the controls' values when the window goes.
    TConfigSection FConfig;
    // The stored password did not decrypt: its value stays in the file until
    // a new password is typed.
    bool FKeepStoredPassword = false;
    // The limits of the password in the fields have been told.
    bool FPasswordLimitsTold = false;
    // Not a regular file, or too big: read as empty and never written.
    bool FSettingsUnusable = false;
    TGsEngineKind FEngineKind = TGsEngineKind::Resident;
    // The run that goes on, and what it has told so far.
    std::unique_ptr<TWindowRun> FRun;
    std::vector<TFileResult> FRunResults;
    int FRunTotal = 0;
    QElapsedTimer FRunClock;
    // The inputs a run locked, to be unlocked as they were.
    QList<QPointer<QWidget>> FLocked;
    // A PDF the last run wrote, whose folder "PDF-Verzeichnis öffnen" opens.
    QString FLastPdf;
    std::unique_ptr<TfrmRunSummary> FSummary;
    // Closing during a run has stopped it; the window goes once it has ended.
    bool FCloseAfterRun = false;
    bool FIconsLoaded = false;
    // The window has been shown: its place is the user's to keep. A window
    // that never was keeps the place read.
    bool FShown = false;
    // The controls still wait for the settings read (TFill::AfterMap).
    bool FFillPending = false;
};
