#include "dialogs/ShellDirDlg.h"

#include "common/Catalogue.h"
#include "common/DirUtils.h"
#include "common/ShellLink.h"
#include "common/TextUtils.h"
#include "common/WmiUtils.h"
#include "dialogs/AccessibleNames.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/SelectDlg.h"
#include "dialogs/ShellDirCommands.h"
#include "dialogs/ShellDirTree.h"
#include "settings/IniFile.h"
#include "settings/IniFileUtils.h"

#include "ui_ShellDirDlg.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSet>
#include <QStyle>
#include <QTimer>

namespace {

const QString kDomain = QStringLiteral("dialogs");

QString Tr(const char* Text) {
    return DGetText(kDomain, QString::fromUtf8(Text));
}

// Every fixed text of a form goes through the "dialogs" catalogue.
void TranslateFormTexts(QWidget* Form) {
    const auto tr = [](const QString& s) { return s.isEmpty() ? s : DGetText(kDomain, s); };
    Form->setWindowTitle(tr(Form->windowTitle()));
    for (QWidget* w : Form->findChildren<QWidget*>()) {
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            b->setText(tr(b->text()));
        else if (auto* l = qobject_cast<QLabel*>(w))
            l->setText(tr(l->text()));
        w->setToolTip(tr(w->toolTip()));
        w->setAccessibleName(tr(w->accessibleName()));
    }
    for (QAction* a : Form->findChildren<QAction*>())
        a->setText(tr(a->text()));
}

} // namespace

TShellDirDialog::TShellDirDialog(QWidget* Parent)
    : QDialog(Parent), ui(std::make_unique<Ui::TShellDirDialog>()) {
    ui->setupUi(this);
    setObjectName(QStringLiteral("ShellDirDialog"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);

    // Folders only in the tree, files only in the list, both from one model.
    // It does not watch the disk: the tree is re-read on request (Update, F5,
    // the context menu).
    FTreeModel = new QFileSystemModel(this);
    FTreeModel->setOption(QFileSystemModel::DontWatchForChanges);
    FTreeModel->setReadOnly(false); // file names can be edited in the list
    FTreeFilter = new TShellRootFilter(this);
    FTreeFilter->setSourceModel(FTreeModel);
    ui->ShellTreeView->setModel(FTreeFilter);
    for (int c = 1; c < FTreeModel->columnCount(); ++c)
        ui->ShellTreeView->setColumnHidden(c, true);

    // The list keeps the model's order: by name, folders never among them.
    FListFilter = new TShellFileFilter(this);
    FListFilter->setSourceModel(FTreeModel);
    ui->ShellListView->setModel(FListFilter);
    ui->ShellListView->setSortingEnabled(false);
    // Size, type and date as wide as what they show (their headers among
    // it, in whatever language); the name takes the rest of the list.
    QHeaderView* columns = ui->ShellListView->header();
    columns->setStretchLastSection(false);
    columns->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int c = 1; c < FTreeModel->columnCount(); ++c)
        columns->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    ApplyObjectTypes(false);

    ui->Splitter->setStretchFactor(0, 1);
    ui->Splitter->setStretchFactor(1, 0);
    ui->Splitter->setSizes({FDirWidth, FFileWidth});

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui->itmCreate);
    PopupMenu->addAction(ui->itmDelete);
    PopupMenu->addSeparator();
    PopupMenu->addAction(ui->itmUpdate);
    PopupMenu->addAction(ui->itmCancel);

    connect(ui->spbDesktop, &QToolButton::clicked, this, [this] { spbDesktopClick(); });
    connect(ui->spbMyFiles, &QToolButton::clicked, this, [this] { spbMyFilesClick(); });
    connect(ui->spbComputer, &QToolButton::clicked, this, [this] { spbComputerClick(); });
    connect(ui->spbNetwork, &QToolButton::clicked, this, [this] { spbNetworkClick(); });
    connect(ui->spbHome, &QToolButton::clicked, this, [this] { spbHomeClick(); });
    connect(ui->spbUp, &QToolButton::clicked, this, [this] { spbUpClick(); });
    connect(ui->spbNew, &QToolButton::clicked, this, [this] { spbNewClick(); });
    connect(ui->itmCreate, &QAction::triggered, this, [this] { NewFolderIn(CommandPath()); });
    connect(ui->itmDelete, &QAction::triggered, this, [this] { itmDeleteClick(); });
    connect(ui->itmUpdate, &QAction::triggered, this, [this] { itmUpdateClick(); });
    connect(PopupMenu, &QMenu::aboutToShow, this, [this] { PopupMenuPopup(); });
    // A command chosen in the menu comes right after the menu hides; once it
    // has come (or the menu was left without one), the menu's folder is done.
    connect(PopupMenu, &QMenu::aboutToHide, this, [this] {
        QTimer::singleShot(0, this, [this, menu = FMenuCount] {
            if (menu == FMenuCount)
                FMenuPath.clear();
        });
    });
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(FTreeFilter, signal, this, [this] { TreeRowsMoved(); });
    connect(FTreeFilter, &QAbstractItemModel::layoutChanged, this, [this] { TreeRowsMoved(); });
    connect(ui->ShellTreeView->verticalScrollBar(), &QAbstractSlider::actionTriggered, this,
            [this] { UserMovesInTree(); });
    ui->ShellTreeView->viewport()->installEventFilter(this);
    connect(ui->btbOK, &QPushButton::clicked, this, [this] { btbOKClick(); });
    connect(ui->btbCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->cbxFiles, &QCheckBox::toggled, this, [this] { cbxFilesClick(); });
    connect(ui->cbxSelectedDir->lineEdit(), &QLineEdit::textEdited, this,
            [this] { cbxSelectedDirChange(); });
    connect(ui->cbxSelectedDir, &QComboBox::activated, this,
            [this](int index) { cbxSelectedDirCloseUp(index); });
    connect(ui->ShellTreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { ShellTreeViewChange(); });
    connect(ui->ShellTreeView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { ShowContextMenu(pos); });
    connect(ui->Splitter, &QSplitter::splitterMoved, this, [this] { RememberPanelWidths(); });

    FormCreate();
}

TShellDirDialog::~TShellDirDialog() {
    FormDestroy();
    if (FKeyFilterInstalled)
        qApp->removeEventFilter(this);
}

void TShellDirDialog::FormCreate() {
    TranslateFormTexts(this);
    LendComboBoxNames(this);
    FitRootPanel();
    FIniName.clear();
    FIniSection.clear();
    FDefaultDir.clear();
    ui->panRoot->setAutoFillBackground(true);
    SetTreeRoot(rfMyComputer);

    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
    }
    ui->spbNetwork->setVisible(Smb1ClientInstalled());
}

bool TShellDirDialog::Execute(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                              const QString& HomeDir, QString& Dir) {
    setWindowTitle(ATitle);
    EnsureIcons();
    FDefaultDir = HomeDir;
    ApplyObjectTypes(Hidden);
    FShowZipInTree = !ZipAsFiles;

    if (!IsNetworkPath(Dir) || !ui->spbNetwork->isHidden()) {
        SetStartDir(Dir);
    } else {
        ErrorMessage(
            GetText(QStringLiteral("Browsing the network is not supported on this system!")),
            dmActiveForm);
        SetStartDir(HomeDir);
    }
    FShowZipInList = ZipAsFiles;

    ui->cbxSelectedDir->setEditText(TreePath());
    ui->cbxFiles->setVisible(FileView);
    ShowFileView(FileView && ui->cbxFiles->isChecked());

    if (exec() != QDialog::Accepted)
        return false;
    Dir = AddPathDelimiter(ui->cbxSelectedDir->currentText());
    return true;
}

void TShellDirDialog::SetStartDir(const QString& D) {
    QString S = D.isEmpty() ? FDefaultDir : D;
    QString root;
    if (S.isEmpty() || !QFileInfo(S).isDir()) {
        S = GetSpecialFolderPath(CSIDL_PERSONAL);
        if (S.isEmpty())
            S = QDir::currentPath();
        root = rfMyComputer;
    } else {
        root = IsNetworkPath(S) ? rfNetwork : rfMyComputer;
    }
    S = CleanAbsolute(S);
    if (!SetTreeRoot(root))
        SetTreeRoot(rfMyComputer);
    // The tree must know the folders on the way before it can select S in
    // its place among its siblings; they are read in the background.
    WaitForFoldersLoaded(S, 500);
    SetTreePath(S);
    const QModelIndex node = SelectedNode();
    if (node.isValid())
        ui->ShellTreeView->expand(node);
}

void TShellDirDialog::WaitForFoldersLoaded(const QString& Path, int TimeoutMs) {
    QString p = CleanAbsolute(Path);
    if (!IsAtOrBelow(p, FRootPath))
        return;
    // The folders that hold the way to Path; Path's own entries may follow
    // later (a folder of thousands of files is not waited for).
    QStringList chain;
    while (p != FRootPath && !p.isEmpty()) {
        p = ParentPath(p);
        chain.prepend(p);
    }
    QSet<QString> pending;
    QEventLoop loop;
    const auto conn =
        connect(FTreeModel, &QFileSystemModel::directoryLoaded, &loop, [&](const QString& dir) {
            pending.remove(QDir::cleanPath(dir));
            if (pending.isEmpty())
                loop.quit();
        });
    for (const QString& folder : chain) {
        const QModelIndex index = FTreeModel->index(folder);
        if (index.isValid() && FTreeModel->canFetchMore(index)) {
            pending.insert(folder);
            FTreeModel->fetchMore(index);
        }
    }
    if (!pending.isEmpty()) {
        QTimer::singleShot(TimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    disconnect(conn);
}

bool TShellDirDialog::SetTreeRoot(const QString& Root) {
    QString path = RootFolder(Root);
    if (path.isEmpty() || !QFileInfo(path).isDir())
        return false;
    path = CleanAbsolute(path);
    if (Root == FRoot && path == FRootPath)
        return true;
    FRoot = Root;
    FRootPath = path;
    Unpin();

    FTreeModel->setRootPath(path);
    const QModelIndex source = FTreeModel->index(path);
    FTreeFilter->SetRoot(path, source.parent());
    ui->ShellTreeView->setRootIndex(FTreeFilter->mapFromSource(source.parent()));
    const QModelIndex top = FTreeFilter->mapFromSource(source);
    ui->ShellTreeView->expand(top);
    ui->ShellTreeView->setCurrentIndex(top);
    return true;
}

QString TShellDirDialog::TreePath() const {
    return NodePath(SelectedNode());
}

bool TShellDirDialog::SetTreePath(const QString& Path) {
    if (Path.isEmpty() || !QFileInfo(Path).isDir())
        return false;
    const QString path = CleanAbsolute(Path);
    if (!IsAtOrBelow(path, FRootPath))
        return false;
    const QModelIndex node = FTreeFilter->mapFromSource(FTreeModel->index(path));
    if (!node.isValid())
        return false;
    const QModelIndex top = ui->ShellTreeView->rootIndex();
    for (QModelIndex up = node.parent(); up.isValid() && up != top; up = up.parent())
        ui->ShellTreeView->expand(up);
    ui->ShellTreeView->setCurrentIndex(node);
    return true;
}

QStringList TShellDirDialog::History() const {
    QStringList items;
    for (int i = 0; i < ui->cbxSelectedDir->count(); ++i)
        items << ui->cbxSelectedDir->itemText(i);
    return items;
}

QModelIndex TShellDirDialog::SelectedNode() const {
    const QModelIndex current = ui->ShellTreeView->selectionModel()->currentIndex();
    return current.isValid() ? current.siblingAtColumn(0) : QModelIndex();
}

int TShellDirDialog::NodeLevel(const QModelIndex& Node) const {
    int level = 0;
    const QModelIndex top = ui->ShellTreeView->rootIndex();
    for (QModelIndex up = Node.parent(); up.isValid() && up != top; up = up.parent())
        ++level;
    return level;
}

QString TShellDirDialog::NodePath(const QModelIndex& Node) const {
    if (!Node.isValid())
        return QString();
    return QDir::cleanPath(FTreeModel->filePath(FTreeFilter->mapToSource(Node)));
}

void TShellDirDialog::MakeSelectedVisible() {
    const QModelIndex node = SelectedNode();
    if (node.isValid())
        ui->ShellTreeView->scrollTo(node);
}

void TShellDirDialog::RefreshNode(const QModelIndex& Node) {
    if (!Node.isValid())
        return;
    // QFileSystemModel reads a folder anew (adding what is new, dropping what
    // is gone) when the folder becomes its root path; switching there and
    // back re-reads exactly this folder and leaves the rest of the tree alone.
    const QString path = NodePath(Node);
    const auto reread = [](QFileSystemModel* model, const QString& folder) {
        const QString keep = model->rootPath();
        model->setRootPath(folder == keep ? QString() : folder);
        model->setRootPath(keep);
        if (folder == keep) // the root itself: make it the root once more, freshly read
            model->setRootPath(folder);
    };
    reread(FTreeModel, path); // the list's folder too: it is the tree's selected one
}

bool TShellDirDialog::IsFileSystemFolder(const QString& Path) const {
    // The network root only gathers the mounted shares; it is no place of
    // its own to choose.
    return !Path.isEmpty() && Path != NetworkRootPath() && QFileInfo(Path).isDir();
}

bool TShellDirDialog::IsFolderShortcut(const QString& Path) const {
    return !QDir(Path)
                .entryList({QStringLiteral("target.lnk")},
                           QDir::Files | QDir::Hidden | QDir::System)
                .isEmpty();
}

void TShellDirDialog::ApplyObjectTypes(bool Hidden) {
    const QDir::Filters hidden = Hidden ? (QDir::Hidden | QDir::System) : QDir::Filters();
    FTreeModel->setFilter(QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot | hidden);
}

void TShellDirDialog::ListFollowTree() {
    const QString path = TreePath();
    if (path.isEmpty())
        return;
    const QModelIndex folder = FTreeModel->index(path);
    FListFilter->SetFolder(path);
    ui->ShellListView->setRootIndex(FListFilter->mapFromSource(folder));
    if (FTreeModel->canFetchMore(folder))
        FTreeModel->fetchMore(folder);
}

void TShellDirDialog::RememberPanelWidths() {
    if (!isVisible())
        return;
    FDirWidth = ui->PanelLeft->width();
    if (ui->PanelRight->isVisible())
        FFileWidth = ui->PanelRight->width();
}

void TShellDirDialog::ShowContextMenu(const QPoint& Pos) {
    const QModelIndex node = ui->ShellTreeView->indexAt(Pos);
    if (node.isValid()) {
        ui->ShellTreeView->setCurrentIndex(node); // right click selects
        PinNode(node);
    }
    ++FMenuCount;
    FMenuPath = node.isValid() ? NodePath(node) : TreePath();
    PopupMenu->popup(ui->ShellTreeView->viewport()->mapToGlobal(Pos));
}

QString TShellDirDialog::CommandPath() const {
    return FMenuPath.isEmpty() ? TreePath() : FMenuPath;
}

QModelIndex TShellDirDialog::FolderNode(const QString& Path) const {
    if (Path.isEmpty())
        return QModelIndex();
    return FTreeFilter->mapFromSource(FTreeModel->index(Path));
}

void TShellDirDialog::PinNode(const QModelIndex& Node) {
    FPinned = Node.siblingAtColumn(0);
    FPinnedY = ui->ShellTreeView->visualRect(FPinned).top();
}

void TShellDirDialog::Unpin() {
    FPinned = QPersistentModelIndex();
}

void TShellDirDialog::UserMovesInTree() {
    Unpin();
    FFollowSelected = false;
}

void TShellDirDialog::TreeRowsMoved() {
    if (FPinned.isValid())
        KeepPinnedInPlace();
    else if (FFollowSelected)
        MakeSelectedVisible();
}

void TShellDirDialog::KeepPinnedInPlace() {
    if (!FPinned.isValid())
        return;
    QTreeView* tree = ui->ShellTreeView;
    const QRect rect = tree->visualRect(FPinned); // lays the tree out first
    if (rect.height() <= 0 || rect.top() == FPinnedY)
        return;
    QScrollBar* bar = tree->verticalScrollBar();
    const int shift = rect.top() - FPinnedY;
    bar->setValue(bar->value() + (tree->verticalScrollMode() == QAbstractItemView::ScrollPerPixel
                                      ? shift
                                      : shift / rect.height()));
}

// The root panel as wide as its widest button needs: a translated label
// ("Eigene Dateien") is longer than the English one and was cut.
void TShellDirDialog::FitRootPanel() {
    int widest = 0;
    for (const QToolButton* b : {ui->spbDesktop, ui->spbMyFiles, ui->spbComputer, ui->spbNetwork})
        widest = qMax(widest, b->sizeHint().width());
    const QMargins margins = ui->panRootLayout->contentsMargins();
    const int width = widest + margins.left() + margins.right() + 2 * ui->panRoot->frameWidth();
    ui->panRoot->setFixedWidth(qMax(96, width));
}

// The new-folder box wide enough for its title, the folder the new one goes
// into (a window manager cuts a long title down to a few letters on each
// side of "..."), with room for the title bar's buttons; at most nine tenths
// of the screen.
int TShellDirDialog::InputBoxWidth(const QInputDialog& Box, const QString& Title) const {
    const QFontMetrics metrics(Box.font());
    int width = metrics.horizontalAdvance(Title) + 8 * metrics.height();
    if (const QScreen* screen = Box.screen())
        width = qMin(width, screen->availableGeometry().width() * 9 / 10);
    return qMax(width, Box.minimumSizeHint().width());
}

// --- form events -----------------------------------------------------------

// The buttons' pictures are loaded when the dialog is first shown: a program
// may make the dialog long before, and loading them then costs it time.
void TShellDirDialog::EnsureIcons() {
    if (FIconsLoaded)
        return;
    FIconsLoaded = true;
    QStyle* s = style();
    ui->spbDesktop->setIcon(s->standardIcon(QStyle::SP_DesktopIcon));
    ui->spbMyFiles->setIcon(s->standardIcon(QStyle::SP_DirHomeIcon));
    ui->spbComputer->setIcon(s->standardIcon(QStyle::SP_ComputerIcon));
    ui->spbNetwork->setIcon(s->standardIcon(QStyle::SP_DriveNetIcon));
    ui->spbHome->setIcon(s->standardIcon(QStyle::SP_DirHomeIcon));
    ui->spbUp->setIcon(s->standardIcon(QStyle::SP_FileDialogToParent));
    ui->spbNew->setIcon(s->standardIcon(QStyle::SP_FileDialogNewFolder));
    ui->btbOK->setIcon(s->standardIcon(QStyle::SP_DialogOkButton));
    ui->btbCancel->setIcon(s->standardIcon(QStyle::SP_DialogCancelButton));
}

void TShellDirDialog::showEvent(QShowEvent* event) {
    EnsureIcons();
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TShellDirDialog::hideEvent(QHideEvent* event) {
    RememberPanelWidths();
    if (FKeyFilterInstalled && !event->spontaneous()) {
        qApp->removeEventFilter(this);
        FKeyFilterInstalled = false;
    }
    QDialog::hideEvent(event);
}

bool TShellDirDialog::event(QEvent* event) {
    const bool done = QDialog::event(event);
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return done;
}

bool TShellDirDialog::eventFilter(QObject* watched, QEvent* event) {
    // The user moving about the tree lets a pinned folder go.
    if (watched == ui->ShellTreeView->viewport()) {
        const bool press = event->type() == QEvent::MouseButtonPress;
        if (event->type() == QEvent::Resize && FFollowSelected)
            QTimer::singleShot(0, this, [this] { TreeRowsMoved(); }); // once laid out anew
        else if (press && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton)
            FFollowSelected = false; // the menu's folder is pinned instead
        else if (press || event->type() == QEvent::Wheel)
            UserMovesInTree();
    }
    // Keyboard preview: keys for any control of this window are seen here
    // before the control itself handles them.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()) {
        if (watched == ui->ShellTreeView || watched == ui->ShellTreeView->viewport())
            UserMovesInTree();
        auto* widget = static_cast<QWidget*>(watched);
        if (widget == this || isAncestorOf(widget))
            return FormKeyDown(static_cast<QKeyEvent*>(event));
    }
    return QDialog::eventFilter(watched, event);
}

void TShellDirDialog::FormShow() {
    KeepFormOnScreen(this);
    ui->spbHome->setVisible(!FDefaultDir.isEmpty());
    ui->spbHome->setToolTip(Tr("Default: ") + FDefaultDir);
    ui->cbxSelectedDir->SetStyle(ui->cbxSelectedDir->count() == 0 ? TShellDirComboBox::csSimple
                                                                  : TShellDirComboBox::csDropDown);
    SetTreePath(ui->cbxSelectedDir->currentText());
    // Folders on the way keep coming in after the dialog shows (the model
    // reads them in the background) and would push the selected one out of
    // view: it is kept in view until the user moves about the tree.
    Unpin();
    FFollowSelected = true;
    MakeSelectedVisible();
    if (!FKeyFilterInstalled) {
        qApp->installEventFilter(this);
        FKeyFilterInstalled = true;
    }
}

void TShellDirDialog::FormActivate() {
    MakeSelectedVisible();
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::FormDestroy() {
    if (FIniName.isEmpty() || FIniSection.isEmpty())
        return;
    // Write results are ignored: at program end there is nobody to tell.
    EraseIniSection(FIniName, FIniSection);
    const QStringList history = History();
    for (int i = 0; i < history.size(); ++i)
        WriteIniString(FIniName, FIniSection, QStringLiteral("History%1").arg(i), history[i]);
    // The client area's place: unlike the frame's, it does not depend on
    // whether the window manager has reported its decorations yet.
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Top"), geometry().y());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Left"), geometry().x());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("Height"), height());
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("DirWidth"), FDirWidth);
    WriteIniInteger(FIniName, FIniSection, QStringLiteral("FileWidth"), FFileWidth);
    WriteIniBool(FIniName, FIniSection, QStringLiteral("Fileview"), ui->cbxFiles->isChecked());
    FlushIniFile(FIniName);
}

bool TShellDirDialog::FormKeyDown(QKeyEvent* Key) {
    const Qt::KeyboardModifiers mods =
        Key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (Key->key() == Qt::Key_F5) {
        if (mods != Qt::NoModifier)
            return false;
        RefreshNode(SelectedNode());
        return true;
    }
    if (Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) {
        // A file name being edited in the list takes its own Enter.
        // (Item editors are children of the list's viewport.)
        QWidget* focus = QApplication::focusWidget();
        if (focus && ui->ShellListView->viewport()->isAncestorOf(focus))
            return false;
        // Enter is the OK button: it accepts and extends the history, and
        // while OK is greyed out (no folder there) it does nothing at all.
        if (ui->btbOK->isEnabled())
            ui->btbOK->click();
        return true;
    }
    return false;
}

// --- controls --------------------------------------------------------------

void TShellDirDialog::spbDesktopClick() {
    SetTreeRoot(rfDesktop);
}
void TShellDirDialog::spbMyFilesClick() {
    SetTreeRoot(rfPersonal);
}
void TShellDirDialog::spbComputerClick() {
    SetTreeRoot(rfMyComputer);
}
void TShellDirDialog::spbNetworkClick() {
    SetTreeRoot(rfNetwork);
}

void TShellDirDialog::spbHomeClick() {
    if (!QDir::setCurrent(FDefaultDir)) {
        ErrorMessage(SafeFormat(Tr("Directory not found:\r\n%s!"), {FDefaultDir}), dmActiveForm);
        RemoveFromHistory(FDefaultDir);
    } else if (FRoot == rfNetwork || CleanAbsolute(FDefaultDir) == QLatin1String("/")) {
        SetTreeRoot(FDefaultDir);
    } else {
        SetTreeRoot(rfMyComputer);
        SetTreePath(FDefaultDir);
        MakeSelectedVisible();
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::spbUpClick() {
    const QModelIndex node = SelectedNode();
    if (node.isValid()) {
        const QModelIndex parent = node.parent();
        if (!parent.isValid() || parent == ui->ShellTreeView->rootIndex())
            SetTreeRoot(rfMyComputer);
        else if (NodeLevel(parent) > 0)
            SetTreePath(NodePath(parent));
        MakeSelectedVisible();
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::spbNewClick() {
    NewFolderIn(TreePath());
}

void TShellDirDialog::NewFolderIn(const QString& base) {
    if (!base.isEmpty() && RefuseFolderCommand(base))
        return;
    if (!base.isEmpty()) {
        QInputDialog input(this);
        input.setInputMode(QInputDialog::TextInput);
        input.setWindowTitle(base);
        input.setLabelText(Tr("New subdirectory:"));
        // The box's layout decides its size: its edit field makes it wide.
        if (auto* field = input.findChild<QLineEdit*>())
            field->setMinimumWidth(InputBoxWidth(input, base));
        if (input.exec() == QDialog::Accepted) {
            const TFolderCommandResult made = CreateFolder(base, input.textValue());
            if (made.Ok) {
                // The tree shows the new folder in its sorted place at once
                // (TShellRootFilter keeps the order).
                SetTreeRoot(rfMyComputer);
                SetTreePath(made.Path);
                MakeSelectedVisible();
            } else {
                ErrorMessage(made.Text, dmActiveForm);
            }
        }
    }
    ui->ShellTreeView->setFocus();
}

void TShellDirDialog::itmDeleteClick() {
    DeleteFolderAt(CommandPath());
}

void TShellDirDialog::DeleteFolderAt(const QString& path) {
    if (path.isEmpty() || RefuseFolderCommand(path))
        return;
    const int choice = ShowSelectDialog(
        Tr("Delete directory"), SafeFormat(Tr("Delete \"%s\""), {path}), mtConfirmation, fsBold,
        {Tr("Definitely"), Tr("To recycle bin")}, QString(), 0, -1, QString());
    if (choice < 0)
        return;
    // The folder must not stay the selected one, nor hold it.
    if (IsAtOrBelow(TreePath(), path) && SetTreePath(path))
        spbUpClick();
    const TFolderCommandResult done = DeleteFolder(this, path, choice != 0);
    if (done.Ok)
        InfoMessage(done.Text, dmActiveForm);
    else
        ErrorMessage(done.Text, dmActiveForm);
    // The folder that held it is read anew, so that it goes from the tree.
    const QModelIndex parent = FolderNode(ParentPath(path));
    RefreshNode(parent.isValid() ? parent : SelectedNode());
}

bool TShellDirDialog::RefuseFolderCommand(const QString& Path) {
    const TFolderCommandResult check = CheckFolderCommand(Path);
    if (!check.Ok)
        ErrorMessage(check.Text, dmActiveForm);
    return !check.Ok;
}

void TShellDirDialog::UpdateFolderCommands() {
    const QString path = TreePath();
    ui->spbNew->setEnabled(path.isEmpty() || CheckFolderCommand(path).Ok);
    UpdateMenuCommands(CommandPath());
}

void TShellDirDialog::UpdateMenuCommands(const QString& Path) {
    const bool allowed = Path.isEmpty() || CheckFolderCommand(Path).Ok;
    ui->itmCreate->setEnabled(allowed);
    ui->itmDelete->setEnabled(allowed);
}

void TShellDirDialog::itmUpdateClick() {
    const QModelIndex node = FolderNode(CommandPath());
    RefreshNode(node.isValid() ? node : SelectedNode());
}

void TShellDirDialog::PopupMenuPopup() {
    // The menu's folder is read anew; it keeps its place meanwhile (PinNode).
    RefreshNode(FolderNode(FMenuPath));
    UpdateMenuCommands(FMenuPath);
}

void TShellDirDialog::btbOKClick() {
    AddToHistory(ui->cbxSelectedDir->currentText());
    accept();
}

void TShellDirDialog::cbxFilesClick() {
    if (isVisible())
        ShowFileView(ui->cbxFiles->isChecked());
}

void TShellDirDialog::cbxSelectedDirChange() {
    const QString text = ui->cbxSelectedDir->currentText();
    ui->btbOK->setEnabled(!text.isEmpty() && QFileInfo(text).isDir());
}

void TShellDirDialog::cbxSelectedDirCloseUp(int Index) {
    SetStartDir(Index >= 0 ? ui->cbxSelectedDir->itemText(Index) : QString());
}

void TShellDirDialog::ShellTreeViewChange() {
    UpdateFolderCommands();
    if (FListAttached)
        ListFollowTree();
    if (!isVisible())
        return;
    const QString path = TreePath();
    ui->btbOK->setEnabled(IsFileSystemFolder(path));
    ui->cbxSelectedDir->setEditText(path);
    if (!path.isEmpty() && IsFolderShortcut(path)) {
        const QString link =
            QDir(path).filePath(QDir(path)
                                    .entryList({QStringLiteral("target.lnk")},
                                               QDir::Files | QDir::Hidden | QDir::System)
                                    .value(0));
        if (QFileInfo(link).isFile()) {
            QString target, arguments, workDir, description;
            ReadShellLink(link, target, arguments, workDir, description);
            ui->cbxSelectedDir->setEditText(LinkTargetToPath(target));
        }
    }
}

void TShellDirDialog::AddToHistory(const QString& D) {
    if (ui->cbxSelectedDir->findText(D, Qt::MatchFixedString) < 0)
        ui->cbxSelectedDir->addItem(D);
}

void TShellDirDialog::RemoveFromHistory(const QString& D) {
    const int index = ui->cbxSelectedDir->findText(D, Qt::MatchFixedString);
    if (index >= 0)
        ui->cbxSelectedDir->removeItem(index);
    if (ui->cbxSelectedDir->count() > 0)
        ui->cbxSelectedDir->setCurrentIndex(0);
}

void TShellDirDialog::ShowFileView(bool Show) {
    RememberPanelWidths();
    // Never narrower than its controls need, or the splitter would correct
    // the widths behind our back.
    FDirWidth = qMax(FDirWidth, ui->PanelLeft->minimumSizeHint().width());
    int width = FDirWidth;
    if (Show) {
        width = FDirWidth + ui->Splitter->handleWidth() + FFileWidth;
        ui->PanelRight->show();
        FListAttached = true;
        ListFollowTree();
        const QString text = ui->cbxSelectedDir->currentText();
        if (!text.isEmpty() && QFileInfo(text).isDir())
            SetTreePath(text);
        resize(width, height());
        ui->Splitter->setSizes({FDirWidth, FFileWidth});
    } else {
        ui->PanelRight->hide();
        FListAttached = false;
        resize(width, height());
    }
    ui->cbxSelectedDir->setEditText(TreePath());
    cbxSelectedDirChange();
}

// --- persistence -----------------------------------------------------------

void TShellDirDialog::LoadFromIni(const QString& IniName, const QString& Section) {
    FIniName = IniName;
    FIniSection = Section;
    ui->cbxSelectedDir->clear();
    if (QFileInfo(IniName).isFile() && !Section.isEmpty()) {
        const TIniFile ini(IniName);
        for (int n = 0; n < 15; ++n) {
            const QString entry = ini.ReadString(Section, QStringLiteral("History%1").arg(n), {});
            if (!entry.isEmpty())
                ui->cbxSelectedDir->addItem(entry);
        }
        const int top = ini.ReadInteger(Section, QStringLiteral("Top"), 0);
        const int left = ini.ReadInteger(Section, QStringLiteral("Left"), geometry().x());
        const int h = ini.ReadInteger(Section, QStringLiteral("Height"), height());
        FDirWidth = ini.ReadInteger(Section, QStringLiteral("DirWidth"), FDirWidth);
        FFileWidth = ini.ReadInteger(Section, QStringLiteral("FileWidth"), FFileWidth);
        setGeometry(left, top, width(), h);
        ui->Splitter->setSizes({FDirWidth, FFileWidth});
        ui->cbxFiles->setChecked(ini.ReadBool(Section, QStringLiteral("Fileview"), false));
    }
    if (geometry().y() == 0) {
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->geometry();
            move(area.x() + (area.width() - width()) / 2,
                 area.y() + (area.height() - height()) / 2);
        }
    }
}

void TShellDirDialog::ResetPosition() {
    move(50, 50);
}
