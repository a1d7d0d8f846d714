#pragma once
// Directory operations behind the directory dialog's commands: deleting a
// tree for good while counting what went, moving a folder to the desktop's
// trash (undoable from any file manager), the shell-style file operations
// (delete, copy, move) and giving a folder name its trailing delimiter.
//
// Status values: 0 is success; a failure is a positive errno value (ENOENT
// when the source does not exist, EEXIST when the target is already there,
// EINVAL for a request that cannot be carried out, EIO when the system gave
// no better reason). Nothing here shows a window.
#include <QString>
#include <QtGlobal>

#include <functional>

class QObject;

// Operation flags (values as the Windows shell defines them, so that callers
// written for it keep their meaning). Only FOF_ALLOWUNDO changes what happens
// here: with it a delete goes to the trash. The others ask for dialogs or
// progress windows, which this system never shows.
constexpr unsigned FOF_MULTIDESTFILES = 0x0001;
constexpr unsigned FOF_NOCONFIRMATION = 0x0010;
constexpr unsigned FOF_ALLOWUNDO = 0x0040;
constexpr unsigned FOF_SIMPLEPROGRESS = 0x0100;
constexpr unsigned FOF_NOERRORUI = 0x0400;
constexpr unsigned FOF_NO_CONNECTED_ELEMENTS = 0x2000;

// Operation codes.
constexpr int FO_MOVE = 1;
constexpr int FO_COPY = 2;
constexpr int FO_DELETE = 3;

// "" for "", otherwise S with one trailing delimiter ("/" stays "/").
QString AddPathDelimiter(const QString& S);

// Removes the tree at Base (or at Base/SubDir when SubDir is not empty),
// children before their parent. The caller zeroes the counters; they are only
// increased: DirCount for removed folders, FileCount for deleted files,
// ErrorCount for every file or folder that could not be removed. Read-only
// entries go all the same (a folder without write permission for its owner is
// opened up first, and given its old mode back when it stays). Entries on
// another mount than their folder (a stick, a share, a bind mount) are never
// entered or removed: each counts one error, and so does a start folder to be
// removed that is a mount point. Symbolic links are removed as links and
// never followed; a link to a folder counts as a folder. A folder that still
// holds a file is not attempted. The base folder itself goes only when
// DeleteBase is set. A missing start folder counts nothing; the file-system
// root is refused (one error).
void DeleteDirectory(const QString& Base, const QString& SubDir, bool DeleteBase, qint32& DirCount,
                     qint32& FileCount, qint32& ErrorCount);

// True when Path is on another mount than the folder holding it (a stick, a
// share, a bind mount of a folder of the same disk). Links are not followed
// at the end of Path; "/" and missing entries give false.
bool IsMountPoint(const QString& Path);

// For tests: called with the parent's descriptor and the name of every
// folder DeleteDirectory is about to open, so that a test can change the
// folder in that moment. An empty function switches it off.
void SetDeleteWalkHook(std::function<void(int ParentFd, const char* Name)> Hook);

// Moves Dir to the trash (AllowUndo) or deletes it for good. 0 on success.
int RecycleDirectory(QObject* Owner, const QString& Dir, bool AllowUndo, bool NoErrorUI);

// One file operation on Source. FO_DELETE removes it (to the trash with
// FOF_ALLOWUNDO); FO_COPY and FO_MOVE put it at Dest, the full new name. An
// existing Dest is never replaced (EEXIST). Symbolic links are copied and
// moved as links. 0 on success.
int DoFileOperation(QObject* Owner, const QString& Source, const QString& Dest, int Operation,
                    unsigned Flags);

// Like RecycleDirectory, through DoShellFileOperation.
int ShellDelete(QObject* Owner, const QString& Path, const QString& ProgressTitle, bool AllowUndo,
                bool NoErrorUI);

// Like DoFileOperation, except that a To naming an existing folder receives
// From inside it under its own name. ProgressTitle is accepted for callers
// that set one; no progress window is shown.
int DoShellFileOperation(QObject* Owner, const QString& From, const QString& To,
                         const QString& ProgressTitle, int Operation, unsigned Flags);
