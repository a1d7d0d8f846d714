#include "window/VelmoraMain.h"

#include "ui_VelmoraMain.h"

#include "common/TextUtils.h"
#include "conversion/GsArguments.h"
#include "conversion/GsProcess.h"
#include "crypto/Crypt.h"
#include "crypto/SecureWipe.h"
#include "dialogs/AccessibleNames.h"
#include "dialogs/AfterFirstPaint.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "settings/IniFile.h"
#include "window/RunSummary.h"
#include "window/Show.h"
#include "window/WindowPlacement.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

namespace {

// The history sections: "Dest" holds the file patterns and "Files" the
// destination folders. Settings files in use rely on this pairing.
const QString SourceSection = QStringLiteral("Source");
const QString PatternSection = QStringLiteral("Dest");
const QString DestSection = QStringLiteral("Files");
const QString MergeSection = QStringLiteral("Merge");
constexpr int HistoryItems = 15;
// One item of the output medium group per PDF profile.
constexpr int SettingsItems = ProfileItems;
static_assert(SettingsItems == int(PdfProfiles.size()));
// The history fields are laid out for this many characters, whatever their
// histories hold, so that a long entry never widens the window.
constexpr int FieldChars = 24;

// The password fields show "#" for every character typed.
class THashPasswordStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint Hint, const QStyleOption* Option, const QWidget* Widget,
                  QStyleHintReturn* ReturnData) const override {
        if (Hint == SH_LineEdit_PasswordCharacter)
            return u'#';
        return QProxyStyle::styleHint(Hint, Option, Widget, ReturnData);
    }
};

// Local files and folders a drag carries; empty when it carries anything else.
QStringList DraggedPaths(const QMimeData* Data) {
    QStringList paths;
    if (!Data || !Data->hasUrls())
        return paths;
    for (const QUrl& url : Data->urls()) {
        if (!url.isLocalFile())
            return {};
        paths << url.toLocalFile();
    }
    return paths;
}

bool IsDragEvent(const QEvent* Event) {
    const QEvent::Type type = Event->type();
    return type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop;
}

bool IsEnterKey(const QEvent* Event) {
    if (Event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(Event);
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat() &&
           (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

// The window is a frame to a screen reader, which names it by its title
// when it comes to the front; a plain widget at the top would be an unnamed
// pane to it.
QAccessibleInterface* FrameAccessible(const QString&, QObject* Object) {
    auto* form = qobject_cast<TfrmVelmora*>(Object);
    return form ? new QAccessibleWidget(form, QAccessible::Window) : nullptr;
}

} // namespace

QString SettingsFileName(const QString& ExePath, const QString& AppDataDir) {
    const QString name = QFileInfo(StripFileExtension(ExePath)).fileName();
    return JoinPath(AppDataDir, name, QStringLiteral("ini"));
}

TfrmVelmora::TfrmVelmora(QWidget* Parent, const QString& IniName, TFill Fill)
    : QWidget(Parent), FUi(std::make_unique<Ui::TfrmVelmora>()) {
    static const bool accessible = (QAccessible::installFactory(FrameAccessible), true);
    (void)accessible;
    FUi->setupUi(this);
    SetupControls();
    ConnectHandlers();
    FormCreate(IniName);
    FFillPending = true;
    if (Fill == TFill::AtOnce)
        FillControls();
    UpdateLayoutLimits();
    resize(minimumSize());
    // The window opens in the source folder's field, where a run begins.
    FUi->edtPsDir->setFocus();
    RestorePlacement();
}

TfrmVelmora::~TfrmVelmora() {
    // Config first; the history fields write their sections as they are
    // destroyed with the window's children afterwards.
    FormDestroy();
    // A run that still goes on is stopped and waited for.
    FRun.reset();
}

void TfrmVelmora::SetupControls() {
    setObjectName(QStringLiteral("frmVelmora"));
    // The buttons' pictures come after the window's first paint: finding
    // them in the icon theme is a good part of the start-up. Until then a
    // clear picture of their size keeps every button as it is laid out.
    for (QAbstractButton* button : IconButtons()) {
        QPixmap clear(button->iconSize());
        clear.fill(Qt::transparent);
        button->setIcon(QIcon(clear));
    }
    TAfterFirstPaint::Install(this, [this] { LoadIcons(); });
    FUi->btnOpenPdfDir->hide(); // until a run has written a PDF

    for (THistoryCombo* combo :
         {FUi->edtPsDir, FUi->edtPsFiles, FUi->edtPdfDir, FUi->edtMergeFile}) {
        combo->SetMaxItems(HistoryItems);
        combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        combo->setMinimumContentsLength(FieldChars);
    }
    LendComboBoxNames(this);
    // One style object serves both fields; the window owns it.
    auto* passwordStyle = new THashPasswordStyle();
    passwordStyle->setParent(this);
    for (QLineEdit* edit : {FUi->edtPassword, FUi->edtPwdAgain}) {
        edit->setStyle(passwordStyle);
        edit->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
    }

    FUi->BarProgress->setBackColor(clCream);
    FUi->BarProgress->setBarColor(10506240); // red 0, green 80, blue 160
    FUi->BarProgress->setFlat(true);
    FUi->BarProgress->setInterval(10);
    FUi->BarProgress->setTransparent(false);

    FSettingsGroup = new QButtonGroup(this);
    QAbstractButton* items[SettingsItems] = {FUi->rdbSettings0, FUi->rdbSettings1,
                                             FUi->rdbSettings2, FUi->rdbSettings3,
                                             FUi->rdbSettings4};
    for (int i = 0; i < SettingsItems; ++i)
        FSettingsGroup->addButton(items[i], i);
    FUi->PageControl->setCurrentIndex(0);

    // Files and folders dropped anywhere on the window fill its fields; the
    // edit fields pass such drops on instead of taking the names as text.
    setAcceptDrops(true);
    for (QLineEdit* edit : findChildren<QLineEdit*>())
        edit->installEventFilter(this);
}

QList<QAbstractButton*> TfrmVelmora::IconButtons() const {
    return {FUi->btnPsDir,   FUi->DestSelectBtn, FUi->btnGsDir, FUi->btnPsFiles,
            FUi->btnConvert, FUi->btnInfo,       FUi->btnQuit,  FUi->btnOpenPdfDir};
}

void TfrmVelmora::LoadIcons() {
    if (std::exchange(FIconsLoaded, true))
        return;
    QStyle* style = this->style();
    const QIcon folder = style->standardIcon(QStyle::SP_DirOpenIcon);
    FUi->btnPsDir->setIcon(folder);
    FUi->DestSelectBtn->setIcon(folder);
    FUi->btnGsDir->setIcon(folder);
    FUi->btnPsFiles->setIcon(style->standardIcon(QStyle::SP_FileDialogContentsView));
    FUi->btnConvert->setIcon(
        style->standardIcon(FRun ? QStyle::SP_MediaStop : QStyle::SP_MediaPlay));
    FUi->btnInfo->setIcon(style->standardIcon(QStyle::SP_MessageBoxInformation));
    FUi->btnQuit->setIcon(style->standardIcon(QStyle::SP_DialogCloseButton));
    FUi->btnOpenPdfDir->setIcon(folder);
}

void TfrmVelmora::ConnectHandlers() {
    // A state change made from code runs the same rule as a click, which the
    // rules rely on: toggled() fires for both.
    connect(FUi->cbNoLimit, &QCheckBox::toggled, this, &TfrmVelmora::cbNoLimitClick);
    connect(FUi->cbNoPrint, &QCheckBox::toggled, this, &TfrmVelmora::cbNoPrintClick);
    connect(FUi->cbLowPrint, &QCheckBox::toggled, this, &TfrmVelmora::cbLowPrintClick);
    for (QCheckBox* box : {FUi->cbEncrypt, FUi->cbNoExtract, FUi->cbNoEdit, FUi->cbNoFill})
        connect(box, &QCheckBox::toggled, this, &TfrmVelmora::cbLimitsClick);

    // A change of the boxes replaces a stored value that could not be read.
    for (QCheckBox* box : {FUi->cbNoLimit, FUi->cbEncrypt, FUi->cbNoPrint, FUi->cbLowPrint,
                           FUi->cbNoExtract, FUi->cbNoEdit, FUi->cbNoFill})
        connect(box, &QCheckBox::toggled, this, [this] { FConfig.KeptPermissions.reset(); });

    connect(FUi->btnConvert, &QAbstractButton::clicked, this, &TfrmVelmora::btnConvertClick);
    connect(FUi->btnPsFiles, &QAbstractButton::clicked, this, &TfrmVelmora::btnPsFilesClick);
    connect(FUi->btnQuit, &QAbstractButton::clicked, this, &TfrmVelmora::btnQuitClick);
    connect(FUi->btnPsDir, &QAbstractButton::clicked, this, &TfrmVelmora::btnPsDirClick);
    connect(FUi->DestSelectBtn, &QAbstractButton::clicked, this, &TfrmVelmora::DestSelectBtnClick);
    connect(FUi->btnGsDir, &QAbstractButton::clicked, this, &TfrmVelmora::btnGsDirClick);
    connect(FUi->btnInfo, &QAbstractButton::clicked, this, &TfrmVelmora::btnInfoClick);
    connect(FUi->btnOpenPdfDir, &QAbstractButton::clicked, this, &TfrmVelmora::btnOpenPdfDirClick);
    // "Schlüssellänge" labels the three key lengths, and its Alt key goes to
    // the chosen one: a label's key also clicks the button it stands for.
    for (QRadioButton* length : {FUi->rdb40, FUi->rdb128, FUi->rdb256})
        connect(length, &QRadioButton::toggled, this, [this, length](bool On) {
            if (On)
                FUi->Label26->setBuddy(length);
        });
    FUi->edtPwdAgain->installEventFilter(this);
    for (QLineEdit* edit : {FUi->edtPassword, FUi->edtPwdAgain})
        connect(edit, &QLineEdit::textChanged, this, [this] { FPasswordLimitsTold = false; });
    // Enter presses the focused button, as Space does.
    for (QAbstractButton* button : findChildren<QAbstractButton*>())
        if (qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button))
            button->installEventFilter(this);
}

void TfrmVelmora::keyPressEvent(QKeyEvent* Event) {
    // "Ende" is the cancel button: Esc anywhere in the window quits. It comes
    // here as a key the focused control left alone, as in a dialog, never as
    // a shortcut: an open drop-down list is a window of its own that takes
    // the key to close itself, and the window never sees it.
    if (Event->matches(QKeySequence::Cancel)) {
        btnQuitClick();
        return;
    }
    QWidget::keyPressEvent(Event);
}

void TfrmVelmora::UpdateLayoutLimits() {
    int column = 0;
    for (QWidget* w : std::initializer_list<QWidget*>{FUi->Label23, FUi->Label25, FUi->edtPassword,
                                                      FUi->edtPwdAgain})
        column = std::max(column, w->sizeHint().width());
    FUi->gridEncrypt->setColumnMinimumWidth(0, column);
    FUi->gridEncrypt->setColumnMinimumWidth(1, column);
    // Larger is allowed; smaller than laid out would squeeze the controls.
    setMinimumSize(sizeHint());
}

void TfrmVelmora::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::FontChange || Event->type() == QEvent::StyleChange)
        UpdateLayoutLimits();
}

void TfrmVelmora::setVisible(bool Visible) {
    // Mapped first: the controls are filled while the window manager frames
    // the window, before the event loop paints it.
    QWidget::setVisible(Visible);
    if (Visible)
        FillControls();
}

void TfrmVelmora::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    UpdateLayoutLimits();
    FShown = true;
}

void TfrmVelmora::RestorePlacement() {
    if (!FConfig.Placement)
        return;
    QList<QRect> screens;
    for (const QScreen* screen : QGuiApplication::screens())
        screens << screen->availableGeometry();
    const TWindowPlacement& placement = *FConfig.Placement;
    if (!PlacementOnScreens(placement.Normal, screens))
        return;
    // Never smaller than laid out.
    resize(placement.Normal.size().expandedTo(minimumSize()));
    move(placement.Normal.topLeft());
    if (placement.Maximized)
        setWindowState(windowState() | Qt::WindowMaximized);
}

TWindowPlacement TfrmVelmora::CurrentPlacement() const {
    TWindowPlacement placement;
    placement.Maximized = isMaximized();
    // The inside's size and the frame's corner, as resize() and move() take
    // them; maximized, the rectangle it goes back to.
    placement.Normal = placement.Maximized ? normalGeometry() : geometry();
    placement.Normal.translate(pos() - geometry().topLeft());
    return placement;
}

// ---- settings file ---------------------------------------------------------

void TfrmVelmora::FormCreate(const QString& IniName) {
    FDefPath = GetSpecialFolderPath(CSIDL_PERSONAL);
    FIniname = IniName.isEmpty() ? SettingsFileName(QCoreApplication::applicationFilePath(),
                                                    GetSpecialFolderPath(CSIDL_APPDATA))
                                 : IniName;
    {
        const TIniFile ini(FIniname);
        FSettingsUnusable = ini.State() == TIniFile::TState::Unusable;
        FConfig = TConfigSection::Read(ini);
    }
}

void TfrmVelmora::FillControls() {
    if (!std::exchange(FFillPending, false))
        return;
    FUi->edtGsDir->setText(FConfig.GsDir);
    // Setting the boxes would count as choosing the restrictions anew.
    const std::optional<QString> keptPermissions = FConfig.KeptPermissions;
    ApplyPermissions(FConfig.Permissions);
    FConfig.KeptPermissions = keptPermissions;
    SetKeyLength(KeyLengthFor(FConfig.KeyLengthIndex));
    LoadStoredPassword();
    SetSettingsItemIndex(FConfig.ProfileIndex);
    FUi->cbPdfA->setChecked(FConfig.PdfA.Value);
    FUi->cbEpsCrop->setChecked(FConfig.EpsCrop.Value);
    FUi->cbAutoRotate->setChecked(FConfig.AutoRotate.Value);
    FUi->cbGray->setChecked(FConfig.Gray.Value);
    FUi->cbLinearize->setChecked(FConfig.Linearize.Value);
    SetPaper(FConfig.Paper.Value);
    FUi->cbMerge->setChecked(FConfig.Merge.Value);
    const std::pair<THistoryCombo*, const QString*> histories[] = {
        {FUi->edtPsDir, &SourceSection},
        {FUi->edtPsFiles, &PatternSection},
        {FUi->edtPdfDir, &DestSection},
        {FUi->edtMergeFile, &MergeSection}};
    for (const auto& [combo, section] : histories) {
        // A combo without a file name never saves its history.
        if (!FSettingsUnusable)
            combo->LoadFromIni(FIniname, *section);
        // The field shows the most recent entry; an empty history leaves it empty.
        combo->setEditText(combo->HistoryList().Count() > 0 ? combo->HistoryList().Strings(0)
                                                            : QString());
    }
    FUi->lblStatus->clear();
    TellSettingsProblem();
}

void TfrmVelmora::TellSettingsProblem() {
    QStringList texts;
    if (FSettingsUnusable)
        texts << QStringLiteral(
                     "Die Einstellungsdatei %1 ist keine gewöhnliche Datei oder zu groß. "
                     "Einstellungen werden nicht gespeichert.")
                     .arg(FIniname);
    if (FKeepStoredPassword)
        texts << QStringLiteral(
            "Das gespeicherte Kennwort konnte nicht gelesen werden. Es bleibt in "
            "der Einstellungsdatei erhalten, bis Sie ein neues eingeben.");
    if (FConfig.KeptPermissions)
        texts << QStringLiteral("Die gespeicherten Sicherheitseinstellungen konnten nicht gelesen "
                                "werden; es ist „keine Einschränkungen“ gewählt. Der gespeicherte "
                                "Wert bleibt in der Einstellungsdatei erhalten, bis Sie die "
                                "Sicherheitseinstellungen ändern.");
    if (texts.isEmpty())
        return;
    const QString text = texts.join(QStringLiteral("\n\n"));
    // Once the event loop runs, so that the box stands before the shown window.
    QTimer::singleShot(0, this, [text] { ErrorMessage(text); });
}

void TfrmVelmora::FormDestroy() {
    // Whatever is at the file name is not a settings file; it stays as it is.
    if (FSettingsUnusable)
        return;
    // A window never shown writes back what it read, not empty controls.
    FillControls();
    FConfig.GsDir = FUi->edtGsDir->text();
    FConfig.Permissions = PermissionBits();
    // Read and written as velmora-cli reads it: 0 is 40 Bit, 2 is 256 Bit (AES).
    FConfig.KeyLengthIndex = KeyLengthIndex(KeyLength());
    // A stored password that could not be read is kept until a new one is
    // typed: saving the empty field would lose it for good.
    if (!FKeepStoredPassword || !FUi->edtPassword->text().isEmpty())
        FConfig.Password = StoredPassword();
    FConfig.ProfileIndex = SettingsItemIndex();
    FConfig.PdfA.Value = FUi->cbPdfA->isChecked();
    FConfig.EpsCrop.Value = FUi->cbEpsCrop->isChecked();
    FConfig.AutoRotate.Value = FUi->cbAutoRotate->isChecked();
    FConfig.Gray.Value = FUi->cbGray->isChecked();
    FConfig.Linearize.Value = FUi->cbLinearize->isChecked();
    FConfig.Paper.Value = Paper();
    FConfig.Merge.Value = FUi->cbMerge->isChecked();
    if (FShown)
        FConfig.Placement = CurrentPlacement();
    TIniFile ini(FIniname);
    FConfig.Write(ini);
    if (!ini.UpdateFile())
        ErrorMessage(ini.ErrorText());
}

void TfrmVelmora::ApplyPermissions(int Bits) {
    if (Bits == 0) {
        FUi->cbNoLimit->setChecked(true);
        return;
    }
    // In this order, each change running its box's rule: both print bits set
    // come back as "nur Einfachausdruck" alone.
    FUi->cbEncrypt->setChecked(Bits & pbEncrypt);
    FUi->cbNoPrint->setChecked(Bits & pbNoPrint);
    FUi->cbLowPrint->setChecked(Bits & pbLowPrint);
    FUi->cbNoExtract->setChecked(Bits & pbNoExtract);
    FUi->cbNoEdit->setChecked(Bits & pbNoEdit);
    FUi->cbNoFill->setChecked(Bits & pbNoFill);
}

int TfrmVelmora::PermissionBits() const {
    if (FUi->cbNoLimit->isChecked())
        return 0;
    int bits = 0;
    const std::pair<QCheckBox*, int> boxes[] = {
        {FUi->cbEncrypt, pbEncrypt},     {FUi->cbNoPrint, pbNoPrint}, {FUi->cbLowPrint, pbLowPrint},
        {FUi->cbNoExtract, pbNoExtract}, {FUi->cbNoEdit, pbNoEdit},   {FUi->cbNoFill, pbNoFill}};
    for (const auto& [box, bit] : boxes)
        if (box->isChecked())
            bits |= bit;
    return bits;
}

void TfrmVelmora::LoadStoredPassword() {
    TSecret password;
    FKeepStoredPassword = !DecryptStoredPassword(FConfig.Password, password);
    const TSecretQString text(password);
    FUi->edtPassword->setText(text.Text());
    FUi->edtPwdAgain->setText(text.Text());
}

QString TfrmVelmora::StoredPassword() {
    return EncryptStoredPassword(Password());
}

// The paper choice lists "wie im Dokument" first, then PaperSizes in order.
QString TfrmVelmora::Paper() const {
    const int Index = FUi->cbxPaper->currentIndex() - 1;
    return Index >= 0 && Index < int(PaperSizes.size()) ? QString(PaperSizes[size_t(Index)])
                                                        : QString();
}

void TfrmVelmora::SetPaper(const QString& Paper) {
    const QString Name = PaperSizeNamed(Paper);
    const auto Found = std::find(PaperSizes.begin(), PaperSizes.end(), Name);
    FUi->cbxPaper->setCurrentIndex(Found == PaperSizes.end() ? 0
                                                             : int(Found - PaperSizes.begin()) + 1);
}

int TfrmVelmora::SettingsItemIndex() const {
    return FSettingsGroup->checkedId();
}

void TfrmVelmora::SetSettingsItemIndex(int Index) {
    Index = std::clamp(Index, -1, SettingsItems - 1);
    if (Index >= 0) {
        FSettingsGroup->button(Index)->setChecked(true);
        return;
    }
    // No item selected: an exclusive group cannot uncheck its last button.
    FSettingsGroup->setExclusive(false);
    for (QAbstractButton* button : FSettingsGroup->buttons())
        button->setChecked(false);
    FSettingsGroup->setExclusive(true);
}

bool TfrmVelmora::eventFilter(QObject* Watched, QEvent* Event) {
    if (IsEnterKey(Event)) {
        auto* button = qobject_cast<QAbstractButton*>(Watched);
        if (button && button->isEnabled()) {
            button->click();
            return true;
        }
    }
    if (IsDragEvent(Event) && qobject_cast<QLineEdit*>(Watched) &&
        !DraggedPaths(static_cast<QDropEvent*>(Event)->mimeData()).isEmpty()) {
        if (Event->type() == QEvent::DragEnter)
            dragEnterEvent(static_cast<QDragEnterEvent*>(Event));
        else if (Event->type() == QEvent::DragMove)
            dragMoveEvent(static_cast<QDragMoveEvent*>(Event));
        else
            dropEvent(static_cast<QDropEvent*>(Event));
        return true;
    }
    if (Watched == FUi->edtPwdAgain && Event->type() == QEvent::FocusOut) {
        // Leaving the field, not the window: switching to another program or
        // opening a menu is no exit.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(Event)->reason();
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            edtPwdAgainExit();
    }
    return QWidget::eventFilter(Watched, Event);
}

void TfrmVelmora::btnQuitClick() {
    close();
}

void TfrmVelmora::closeEvent(QCloseEvent* Event) {
    // Closing stops a run: its Ghostscript children are stopped, no further
    // file is started, and the window goes once the run has ended.
    if (FRun) {
        FCloseAfterRun = true;
        StopRun();
        Event->ignore();
        return;
    }
    QWidget::closeEvent(Event);
}

// ---- files and folders named outside the window ------------------------------

bool TfrmVelmora::OpenPaths(const QStringList& Paths) {
    QStringList folders;
    QStringList files;
    for (const QString& path : Paths) {
        const QFileInfo info(path);
        if (info.isDir())
            folders << info.absoluteFilePath();
        else if (info.isFile())
            files << info.absoluteFilePath();
        // A name of nothing that exists (gone since the drag began) is left out.
    }
    if (folders.size() == 1 && files.isEmpty()) {
        QString dir = folders.first();
        if (!dir.endsWith(PathDelimiter))
            dir += PathDelimiter;
        SourceFolderChosen(dir);
        return true;
    }
    if (!folders.isEmpty()) {
        ErrorMessage(QStringLiteral("Bitte übergeben Sie ein einzelnes Verzeichnis oder Dateien "
                                    "aus einem Verzeichnis."));
        return false;
    }
    if (files.isEmpty())
        return false;
    const QString folder = QFileInfo(files.first()).absolutePath();
    for (const QString& file : std::as_const(files)) {
        if (QFileInfo(file).absolutePath() != folder) {
            ErrorMessage(QStringLiteral("Die Dateien liegen in verschiedenen Verzeichnissen. "
                                        "Bitte übergeben Sie nur Dateien aus einem Verzeichnis."));
            return false;
        }
    }
    FilesChosen(files);
    return true;
}

void TfrmVelmora::dragEnterEvent(QDragEnterEvent* Event) {
    if (DraggedPaths(Event->mimeData()).isEmpty())
        return Event->ignore();
    Event->acceptProposedAction();
}

void TfrmVelmora::dragMoveEvent(QDragMoveEvent* Event) {
    if (DraggedPaths(Event->mimeData()).isEmpty())
        return Event->ignore();
    Event->acceptProposedAction();
}

void TfrmVelmora::dropEvent(QDropEvent* Event) {
    const QStringList paths = DraggedPaths(Event->mimeData());
    if (paths.isEmpty())
        return Event->ignore();
    Event->acceptProposedAction();
    // After the drop is over: a message box inside it would keep the file
    // manager waiting for the end of the drag.
    QTimer::singleShot(0, this, [this, paths] { OpenPaths(paths); });
}
