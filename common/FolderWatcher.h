#pragma once
// Watches one folder (not its subfolders) for files that are complete, so
// that each file can be taken once its writer is done with it:
//  - with inotify, a file is complete as soon as it is closed after writing
//    or moved in; one that appears without being written here (a link, a
//    second name of a file) or was there at the start, once its size and
//    modification time have stayed the same for a quiet window (a second)
//    with no write seen meanwhile. A writer that keeps a file open without a
//    change for half a minute is taken to be done with it too;
//  - where inotify cannot see every write (a network file system, on which
//    other machines write unseen) or cannot be set up, the folder is listed
//    every two seconds and a file is complete when its size and modification
//    time have not changed from one listing to the next.
// Those times are the defaults of TWatchTimings; tests shorten them.
// Each version of a file (device, inode, size, modification time) is
// reported once: a file written again or replaced is reported again, one
// only read or touched without a change is not. Only regular files and
// links to regular files are reported.
//
// The folder is used through the descriptor opened at the start. When its
// path comes to name another folder, or the folder is removed, moved away or
// unmounted, the watch is over (Gone).
#include <QByteArray>
#include <QString>

#include <compare>
#include <map>
#include <optional>
#include <vector>

// What tells one version of a file from another.
struct TFileVersion {
    quint64 Dev = 0;
    quint64 Ino = 0;
    qint64 Size = 0;
    qint64 MtimeNs = 0;
    friend auto operator<=>(const TFileVersion&, const TFileVersion&) = default;
};

// The version of the regular file at Path (as DecodePath gives it), a link
// followed; false when there is no regular file there.
bool FileVersionOf(const QString& Path, TFileVersion& Version);

// Whether statfs's f_type names a file system whose files other machines
// change without inotify seeing it (NFS, SMB/CIFS, FUSE, 9p, AFS, Ceph, ...).
bool IsNetworkFileSystem(qint64 Type);

struct TReadyFile {
    QString Name;         // inside the folder, as DecodePath gives it
    TFileVersion Version; // as it was found complete
};

struct TWatchTimings {
    int PollMs = 2000;  // listing interval without inotify; how often the folder is checked
    int QuietMs = 1000; // unchanged this long: complete
    int StalledWriterMs = 30000; // the same for a file still open for writing
};

class TFolderWatcher {
public:
    enum class TMethod { Inotify, Polling };

    // Dir as DecodePath gives it.
    explicit TFolderWatcher(const QString& Dir, const TWatchTimings& Timings = {});
    ~TFolderWatcher();
    TFolderWatcher(const TFolderWatcher&) = delete;
    TFolderWatcher& operator=(const TFolderWatcher&) = delete;

    // Opens the folder and starts watching it. False, with the system's
    // reason in Error, when it cannot be opened. UseInotify false lists the
    // folder in every case (the way taken on a network file system).
    bool Start(QString& Error, bool UseInotify = true);
    TMethod Method() const { return FInotifyFd >= 0 ? TMethod::Inotify : TMethod::Polling; }
    // Why inotify could not be set up for a local folder; empty when it was,
    // or was not tried.
    const QString& InotifyFailure() const { return FInotifyFailure; }

    // Waits up to WaitMs for news and returns the files complete by then, in
    // the order of their names (often none).
    std::vector<TReadyFile> Wait(int WaitMs);
    bool Gone() const { return FGone; }
    const TWatchTimings& Timings() const { return FTimings; }

private:
    struct TEntry {
        std::optional<TFileVersion> Seen; // at the last look
        qint64 SeenSinceMs = 0;           // since when unchanged
        bool Pending = false;             // to be looked at until quiet
        bool Writing = false;             // open for writing, as far as inotify tells
        bool Closed = false;              // closed after writing or moved in
        std::optional<TFileVersion> Reported;
    };

    void startInotify();
    void list();
    void readEvents();
    void handleEvent(quint32 Mask, const QByteArray& Name);
    void settle(qint64 NowMs, std::vector<TReadyFile>& Ready);
    bool look(const QByteArray& Name, TEntry& Entry, qint64 NowMs, std::vector<TReadyFile>& Ready);
    void checkFolder();

    QString FDir;
    TWatchTimings FTimings;
    int FFd = -1;
    int FInotifyFd = -1;
    QString FInotifyFailure;
    quint64 FDev = 0;
    quint64 FIno = 0;
    bool FGone = false;
    qint64 FNextListMs = 0;
    qint64 FNextCheckMs = 0;
    std::map<QByteArray, TEntry> FEntries; // by name in bytes
};
