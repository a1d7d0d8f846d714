#pragma once
// A folder only the running user can enter, made inside a destination folder
// for the files of one conversion. Ghostscript's output is created in it and
// renamed into place from it, so nothing another user can reach ever holds a
// name the conversion writes through.
//
// Its name tells whose it is: ".velmora-<host>-<user>-<random>". While the
// folder is in use its lock file is held with flock; a run that was killed
// leaves the folder behind unlocked, and a later run of the same user on the
// same host removes such folders. Process ids are reused, so they decide
// nothing; a folder whose lock is held, or of another user or host, is never
// touched.
//
// After the folder is made every step works through descriptors (openat,
// unlinkat, fstat), never through its path: another user who can rename
// entries of the destination folder may move it away or put a link in its
// place, and then only the folder we opened is used.
#include <QByteArray>
#include <QByteArrayView>

#include <sys/types.h>

class TPrivateFolder {
public:
    TPrivateFolder() = default;
    // Removes the folder and what is still in it.
    ~TPrivateFolder();
    TPrivateFolder(const TPrivateFolder&) = delete;
    TPrivateFolder& operator=(const TPrivateFolder&) = delete;

    // Makes the folder (mode 0700) inside the folder ParentFd and takes its
    // lock. 0 on success, else the errno value of the step that failed.
    int Create(int ParentFd);
    // The folder's descriptor; -1 before Create succeeded.
    int Fd() const { return FFd; }
    // Its name inside the parent.
    const QByteArray& Name() const { return FName; }
    // Removes everything inside and the folder itself (once).
    void Remove();

    // ".velmora-<host>-<user>-": the start of the names of this user's
    // folders on this host (host and user reduced to safe characters).
    static QByteArray OwnPrefix();
    // Removes the folders of killed runs of this user and host inside the
    // folder ParentFd: those whose lock can be taken. Each folder is looked
    // at once per process; returns how many were removed.
    static int RemoveStale(int ParentFd);

    // Creates Name inside the folder FolderFd (never through a link or over
    // an existing file: O_EXCL, O_NOFOLLOW; mode 0600) and writes Data into
    // it. 0 on success, else the errno value; a file that failed is removed.
    static int WriteNewFile(int FolderFd, const char* Name, QByteArrayView Data);
    // Removes Name, a folder inside FolderFd, with the files in it (never
    // through a link).
    static void RemoveSubfolder(int FolderFd, const char* Name);

private:
    int createOnce(int ParentFd);

    int FParentFd = -1; // a descriptor of our own for the parent
    int FFd = -1;
    int FLockFd = -1;
    QByteArray FName;
    dev_t FDev = 0;
    ino_t FIno = 0;
};
