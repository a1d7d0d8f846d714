#include "conversion/ConversionRun.h"

#include "common/TextUtils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace {

constexpr int StatusPathLength = 45;

// A folder that exists (symbolic links followed).
bool FolderExists(const QString& Dir) {
    struct stat st{};
    return !Dir.isEmpty() && ::stat(QFile::encodeName(Dir).constData(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool IsFile(const QByteArray& Path) {
    struct stat st{};
    return ::stat(Path.constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

} // namespace

QString GsNotFoundText() { return QStringLiteral("Ghostscript nicht gefunden!"); }
QString NoFilesText() { return QStringLiteral("Keine passenden Dateien gefunden!"); }

QString FileStatusText(const QString& PsFile) {
    return QStringLiteral("Datei: ") + ShortenPath(PsFile, StatusPathLength);
}

QString ConvertedText(int Converted) {
    return QString::number(Converted) + QStringLiteral(" Dateien konvertiert!");
}

QString RunGsDir(const QString& GsDirText) {
    QString dir = GsDirText;
    if (dir.size() > 1 && dir.endsWith(PathDelimiter))
        dir.chop(1);
    return dir;
}

bool MatchesWildcard(const QString& Name, const QString& Pattern) {
    // Iterative match with one back-tracking point for the last "*".
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < Name.size()) {
        if (p < Pattern.size() && (Pattern[p] == u'?' || Pattern[p] == Name[n])) {
            ++n;
            ++p;
        } else if (p < Pattern.size() && Pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < Pattern.size() && Pattern[p] == u'*')
        ++p;
    return p == Pattern.size();
}

void CollectMatchingFiles(const QString& Dir, const QString& Pattern, QStringList& List) {
    const QString searchPath = JoinPath(Dir, Pattern);
    const qsizetype cut = searchPath.lastIndexOf(PathDelimiter);
    // The folder part keeps its delimiter, so "/x" searches the root.
    const QString folder = cut < 0 ? QString() : searchPath.left(cut + 1);
    const QString namePattern = searchPath.mid(cut + 1);
    if (namePattern.isEmpty())
        return;

    const QByteArray encodedFolder = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(encodedFolder.constData()), ::closedir);
    if (!dir)
        return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = QFile::decodeName(entry->d_name);
        if (!IsRealEntry(name) || !MatchesWildcard(name, namePattern))
            continue;
        if (!IsFile(encodedFolder + '/' + entry->d_name))
            continue;
        List.append(folder.isEmpty() ? name : folder + name);
    }
}

TRunResult TConversionRun::Execute() {
    TRunResult result;
    const QString gsDir = RunGsDir(FSurroundings.GsDirText());
    if (!FolderExists(gsDir)) {
        FSurroundings.ReportError(GsNotFoundText());
        return result;
    }
    QString patterns = FSurroundings.PatternsText();
    if (patterns.isEmpty())
        return result;

    const QString profile = PdfProfileFor(FSurroundings.ProfileIndex());
    const QString keyLength = FSurroundings.KeyLength40() ? QStringLiteral("40") : QStringLiteral("128");
    const qint32 permissions = PermissionValue(FSurroundings.Restrictions());

    result.Ran = true;
    FSurroundings.SetActivity(true);
    TGsConversion conversion(FSurroundings);
    QStringList files;
    do {
        const QString pattern = TakeFirstToken(patterns, u';');
        files.clear();
        CollectMatchingFiles(FSurroundings.SourceDir(), pattern, files);
        for (const QString& path : std::as_const(files)) {
            FSurroundings.SetStatus(FileStatusText(path));
            FSurroundings.FileStarted(path);
            ++result.Files;
            const QString destDir = FSurroundings.DestDir();
            const QString password = FSurroundings.Password();
            if (conversion.ConvertFile(gsDir, path, destDir, profile, keyLength, password,
                                       permissions, FSurroundings.NoLimit(),
                                       FSurroundings.Encrypt()))
                ++result.Converted;
        }
    } while (!patterns.isEmpty());
    FSurroundings.SetActivity(false);

    if (result.Converted == 0)
        FSurroundings.SetStatus(NoFilesText());
    else if (result.Converted > 1)
        FSurroundings.SetStatus(ConvertedText(result.Converted));
    return result;
}
