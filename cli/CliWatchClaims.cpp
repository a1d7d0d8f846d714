/*
 * Remembers, over a watch and its restarts, which source each PDF came from. The constructor fills
 * the table from the state file, AdoptExisting adds PDFs that have no entry yet, Claim then
 * answers from memory alone, and Save drops entries whose PDF is gone and writes the rest back.
 * Adopting has to come before the first Claim, or a newcomer could take the name of a PDF that was
 * already there.
 */
#include "cli/CliWatchClaims.h"

#include "common/NativePath.h"
#include "conversion/GsArguments.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <sys/stat.h>

namespace {

// The whole first line must match, so a file with another number here is refused instead of
// misread.
const QByteArray Header = "velmora-watch-claims 1";
// Far more than any folder's PDFs need; a larger file is not ours.
constexpr qint64 kMaxStateBytes = 256 << 20;

// Resolves symbolic links, so that two spellings of one folder share a state file. A folder that
// does not exist has no canonical path and is taken by its cleaned absolute one; empty stays
// empty.
QString canonical(const QString& Dir) {
    if (Dir.isEmpty())
        return QString();
    const QString Real = QFileInfo(Dir).canonicalFilePath();
    return Real.isEmpty() ? QDir::cleanPath(QDir(Dir).absolutePath()) : Real;
}

QString stateFolder() {
    const QString State = qEnvironmentVariable("XDG_STATE_HOME");
    // A relative value is ignored, since it would make the state depend on the working directory.
    if (State.startsWith(u'/'))
        return State + QStringLiteral("/velmora/watch");
    return QDir::homePath() + QStringLiteral("/.local/state/velmora/watch");
}

QString stateFileOf(const QString& SourceDir, const QString& DestDir) {
    // The hash gives a file name of fixed length, whatever characters the two paths hold.
    const QByteArray Key = EncodePath(canonical(SourceDir)) + '\n' + EncodePath(canonical(DestDir));
    return stateFolder() + u'/' +
           QString::fromLatin1(QCryptographicHash::hash(Key, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".claims");
}

QString key(const QString& Path) {
    return QDir::cleanPath(Path);
}

// lstat does not follow links: a symbolic link at a PDF's name is not adopted, and Save drops its
// claim.
bool regularFile(const QString& Path, struct stat& St) {
    return ::lstat(EncodePath(Path).constData(), &St) == 0 && S_ISREG(St.st_mode);
}

} // namespace

TWatchClaims::TWatchClaims(const QString& SourceDir, const QString& DestDir, QString& Warning)
    : FDestDir(DestDir), FStateFile(stateFileOf(SourceDir, DestDir)) {
    QFile File(FStateFile);
    if (!File.exists())
        return;
    // A file that is too large or cannot be opened gives empty data, which fails the header test
    // below.
    const QByteArray Data = File.size() <= kMaxStateBytes && File.open(QIODevice::ReadOnly)
                                ? File.readAll()
                                : QByteArray();
    QList<QByteArray> Lines = Data.split('\n');
    // A missing final line end means the file was cut short, so its last claim may be incomplete.
    if (Lines.value(0) != Header || !Data.endsWith('\n')) {
        Warning = FStateFile;
        return;
    }
    Lines.removeFirst();
    Lines.removeLast(); // after the final line end
    for (const QByteArray& Line : std::as_const(Lines)) {
        const QList<QByteArray> Fields = Line.split('\t');
        // One bad line discards every claim, also those already read, so that no partial table is
        // used.
        if (Fields.size() != 2 || Fields[0].isEmpty() || Fields[1].isEmpty()) {
            FClaims.clear();
            Warning = FStateFile;
            return;
        }
        FClaims.insert(DecodePath(QByteArray::fromPercentEncoding(Fields[0])),
                       DecodePath(QByteArray::fromPercentEncoding(Fields[1])));
    }
}

// The first source keeps the name: a.ps gets a.pdf, a.eps is then refused, and a.ps may claim it
// again. The disk is not looked at.
bool TWatchClaims::Claim(const QString& PsFile, const QString& Target) {
    const QString Pdf = key(Target);
    const QString Source = key(PsFile);
    const auto It = FClaims.constFind(Pdf);
    if (It != FClaims.constEnd())
        return It.value() == Source;
    FClaims.insert(Pdf, Source);
    return true;
}

void TWatchClaims::AdoptExisting(const QStringList& Files) {
    // Collected apart from FClaims, because the contains test below would otherwise skip a second
    // candidate before the owners are compared.
    QHash<QString, QString> Adopted;
    for (const QString& File : Files) {
        const QString Pdf = key(OutputPath(File, FDestDir));
        struct stat PdfSt {
        }, SourceSt{};
        if (FClaims.contains(Pdf) || !regularFile(Pdf, PdfSt) || !regularFile(File, SourceSt))
            continue;
        const auto It = Adopted.constFind(Pdf);
        struct stat FirstSt {};
        // Of two candidates, the one that belongs to the PDF's owner.
        if (It == Adopted.constEnd() ||
            (SourceSt.st_uid == PdfSt.st_uid && regularFile(It.value(), FirstSt) &&
             FirstSt.st_uid != PdfSt.st_uid))
            Adopted.insert(Pdf, key(File));
    }
    FClaims.insert(Adopted);
}

// Call it when no conversion is running: a claim whose PDF is not written yet would be dropped.
// That same rule frees the name after a failed first conversion.
bool TWatchClaims::Save(QString& Error) {
    QByteArray Data = Header + '\n';
    for (auto It = FClaims.begin(); It != FClaims.end();) {
        struct stat St {};
        if (!regularFile(It.key(), St)) {
            It = FClaims.erase(It);
            continue;
        }
        // Percent encoding turns a tab or line end inside a name into %09 or %0A, so the
        // separators stay unambiguous.
        Data += EncodePath(It.key()).toPercentEncoding("/") + '\t' +
                EncodePath(It.value()).toPercentEncoding("/") + '\n';
        ++It;
    }
    const QString Folder = QFileInfo(FStateFile).path();
    if (!QDir().mkpath(Folder)) {
        Error = Folder;
        return false;
    }
    QFile::setPermissions(Folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QSaveFile File(FStateFile);
    // Without this, a folder that allows no temporary file would have the old state overwritten in
    // place, and a failed write could destroy it.
    File.setDirectWriteFallback(false);
    if (!File.open(QIODevice::WriteOnly) ||
        !File.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        File.write(Data) != Data.size() || !File.commit()) {
        Error = FStateFile + QStringLiteral(": ") + File.errorString();
        return false;
    }
    return true;
}
