#pragma once
// TShellDirDialog: the program's modal dialog for choosing a directory.
//
// A folder tree (folders only) with four buttons that re-root it (Desktop,
// Documents, the file-system root, the network root), an optional list of the
// selected folder's files, and a combo box holding the chosen path and the
// directories chosen before during this run. Small buttons and the tree's
// context menu go to the default folder, one folder up, create a folder,
// delete one (for good or to the trash) and re-read the tree.
//
// The dialog is created once and reused, so the history lives for the run.
// It can keep history and geometry in an INI section (LoadFromIni); without
// that call it writes nothing.
//
// Both views sit on one QFileSystemModel (so a folder is read once for tree
// and list), which reads folders in a background thread; the dialog waits
// for that only where a path must be selected right after re-rooting
// (SetStartDir), and never longer than 500 ms.
#include "dialogs/ShellDirCombo.h"
#include "dialogs/ShellDirTree.h"

#include <QDialog>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>

#include <memory>

class QFileSystemModel;
class QInputDialog;
class QMenu;
class QModelIndex;

namespace Ui {
class TShellDirDialog;
}

class TShellDirDialog : public QDialog {
    Q_OBJECT
public:
    explicit TShellDirDialog(QWidget* Parent = nullptr);
    ~TShellDirDialog() override;

    // Shows the dialog modally. ATitle is the window title; Hidden shows
    // hidden folders and files too; FileView offers the "Show files" box and
    // the file list; ZipAsFiles lists zip archives with the files (this
    // system does not browse into archives, so they are never tree folders).
    // HomeDir is the default folder (Home button, fallback start). Dir is the
    // start directory on entry; on acceptance it receives the chosen path
    // with one trailing delimiter. False (and Dir unchanged) on cancel.
    bool Execute(const QString& ATitle, bool Hidden, bool FileView, bool ZipAsFiles,
                 const QString& HomeDir, QString& Dir);

    // Switches persistence on: history and geometry are read from Section of
    // IniName now and written back when the dialog is destroyed.
    void LoadFromIni(const QString& IniName, const QString& Section);
    // Top and left to 50 pixels.
    void ResetPosition();

    // The folder tree, as the handlers use it.
    // Root: one of the rf* names or a directory path.
    QString TreeRoot() const { return FRoot; }
    // Re-roots the tree and selects its top node. False (tree unchanged) when
    // the root folder does not exist.
    bool SetTreeRoot(const QString& Root);
    // The path of the selected folder, or "" when none is selected.
    QString TreePath() const;
    // Selects Path, unfolding the way to it. False when it is no directory or
    // lies outside the current root.
    bool SetTreePath(const QString& Path);
    // The directories chosen before, oldest first.
    QStringList History() const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EnsureIcons();
    // Form events.
    void FormCreate();
    void FormShow();
    void FormActivate();
    void FormDestroy();
    // Keyboard preview: true when the key was taken.
    bool FormKeyDown(QKeyEvent* Key);

    // Controls.
    void spbDesktopClick();
    void spbMyFilesClick();
    void spbComputerClick();
    void spbNetworkClick();
    void spbHomeClick();
    void spbUpClick();
    void spbNewClick();
    void itmDeleteClick();
    void itmUpdateClick();
    void PopupMenuPopup();
    // The folder commands, on a folder named by its path.
    void NewFolderIn(const QString& Base);
    void DeleteFolderAt(const QString& Path);
    // The folder the menu's commands act on: the one under the pointer when
    // the menu opened (the selected one when the pointer was on no folder),
    // or the selected one when no menu is involved.
    QString CommandPath() const;
    void btbOKClick();
    void cbxFilesClick();
    void cbxSelectedDirChange();
    void cbxSelectedDirCloseUp(int Index);
    void ShellTreeViewChange();

    void AddToHistory(const QString& D);
    void RemoveFromHistory(const QString& D);
    void ShowFileView(bool Show);
    // The network root and its shares take no folder commands: the menu
    // items and the new-folder button are disabled there, and a command that
    // comes all the same is refused with a message (true).
    void UpdateFolderCommands();
    void UpdateMenuCommands(const QString& Path);
    bool RefuseFolderCommand(const QString& Path);
    void SetStartDir(const QString& D);

    // Tree helpers.
    QModelIndex SelectedNode() const;             // proxy index of the selected folder, or invalid
    int NodeLevel(const QModelIndex& Node) const; // 0 for the top node
    QString NodePath(const QModelIndex& Node) const;
    void MakeSelectedVisible();
    void RefreshNode(const QModelIndex& Node);
    // Waits until the model has read every folder from the root down to
    // Path's parent, at most TimeoutMs.
    void WaitForFoldersLoaded(const QString& Path, int TimeoutMs);
    bool IsFileSystemFolder(const QString& Path) const;
    bool IsFolderShortcut(const QString& Path) const;
    void ApplyObjectTypes(bool Hidden);
    void ListFollowTree();
    void RememberPanelWidths();
    void ShowContextMenu(const QPoint& Pos);
    // The folder a menu was opened for keeps its place in the viewport while
    // the tree changes (a refresh adds or drops folders above it), so that a
    // second right-click at the same place meets the same folder. The user's
    // own moves (a click, a key, the wheel, the scroll bar) end that.
    void PinNode(const QModelIndex& Node);
    void Unpin();
    void KeepPinnedInPlace();
    // A click, a key, the wheel or the scroll bar in the tree.
    void UserMovesInTree();
    // Rows came or went: the pinned folder keeps its place, or else the
    // selected one is kept in view while the dialog has just been shown.
    void TreeRowsMoved();
    void FitRootPanel();
    int InputBoxWidth(const QInputDialog& Box, const QString& Title) const;
    QModelIndex FolderNode(const QString& Path) const; // proxy index, or invalid

    std::unique_ptr<Ui::TShellDirDialog> ui;
    QFileSystemModel* FTreeModel = nullptr; // tree and list
    TShellRootFilter* FTreeFilter = nullptr;
    TShellFileFilter* FListFilter = nullptr;
    QMenu* PopupMenu = nullptr;
    QString FMenuPath;       // while a menu's command may still come
    unsigned FMenuCount = 0; // menus opened, so that a late clean-up spares a newer one
    QPersistentModelIndex FPinned;
    int FPinnedY = 0;             // its top in the viewport
    bool FFollowSelected = false; // from showing until the user moves about the tree

    QString FDefaultDir;
    QString FIniName;
    QString FIniSection;

    QString FRoot;     // as set: an rf* name or a path
    QString FRootPath; // the folder it stands for
    bool FIconsLoaded = false;
    bool FListAttached = false;
    bool FShowZipInTree = false;
    bool FShowZipInList = true;
    bool FKeyFilterInstalled = false;
    int FDirWidth = 409;  // PanelLeft, kept while the dialog is hidden
    int FFileWidth = 390; // PanelRight, kept while it is hidden
};
