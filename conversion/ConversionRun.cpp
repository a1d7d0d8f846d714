#include "conversion/ConversionRun.h"

#include "conversion/RunPool.h"

#include "common/NativePath.h"
#include "common/TextUtils.h"

#include <algorithm>
#include <memory>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A regular file, or a link that ends at one. fstatat only looks, it never
// opens, so a FIFO cannot block the listing.
bool IsRegularFile(int DirFd, const char* Name) {
    struct stat st {};
    return ::fstatat(DirFd, Name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The text as code points: a surrogate pair is one, any lone surrogate
// (among them the bytes DecodePath could not decode) stays one of its own.
// QString::toUcs4 would turn every lone surrogate into U+FFFD and so make
// "x\xff" and "x\xfe" the same name.
std::vector<char32_t> CodePoints(const QString& Text) {
    std::vector<char32_t> Points;
    Points.reserve(size_t(Text.size()));
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
            Points.push_back(QChar::surrogateToUcs4(C, Text[++I].unicode()));
        else
            Points.push_back(C);
    }
    return Points;
}

// Each byte that is not UTF-8 as \xNN; pairs and all other text unchanged.
QString EscapeOddBytes(const QString& Text) {
    QString Shown;
    Shown.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
            Shown.append(C);
            Shown.append(Text[++I]);
        } else if (C.isLowSurrogate() && HasUndecodableBytes(QString(C))) {
            Shown.append(ShowablePath(QString(C)));
        } else {
            Shown.append(C);
        }
    }
    return Shown;
}

} // namespace

QString FolderFailureKey(bool Converted, const QString& FirstError, bool ShowedOutput,
                         const QString& PdfPath) {
    const qsizetype Cut = PdfPath.lastIndexOf(PathDelimiter);
    const QString Folder = Cut < 0 ? QString() : PdfPath.left(qMax<qsizetype>(Cut, 1));
    if (Converted || FirstError.isEmpty() || ShowedOutput || FolderRefusal(Folder) == 0)
        return QString();
    QString Key = FirstError;
    Key.replace(ShowablePath(PdfPath), QStringLiteral("\x01"));
    return Key;
}

bool FolderExists(const QString& Dir) {
    struct stat st {};
    return !Dir.isEmpty() && ::stat(EncodePath(Dir).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

QString ShowableMessage(const QString& Message, const QStringList& Paths) {
    QStringList Longest = Paths;
    // A longer path first, in case a shorter one is part of it.
    std::sort(Longest.begin(), Longest.end(),
              [](const QString& A, const QString& B) { return A.size() > B.size(); });
    QString Text = Message;
    for (const QString& Path : std::as_const(Longest))
        if (!Path.isEmpty())
            Text.replace(Path, ShowablePath(Path));
    return EscapeOddBytes(Text);
}

void TShowableReport::SetFile(const QString& PsFile, const QString& DestDir) {
    FPaths = QStringList{PsFile, OutputPath(PsFile, DestDir)};
}

void TShowableReport::ReportError(const QString& Message) {
    FReport.ReportError(ShowableMessage(Message, FPaths));
}

QString GsNotFoundText() {
    return QStringLiteral("Ghostscript nicht gefunden!");
}
QString NoFilesText() {
    return QStringLiteral("Keine passenden Dateien gefunden!");
}
QString NoneConvertedText() {
    return QStringLiteral("Keine Datei konvertiert!");
}

QString ConvertedText(int Converted) {
    if (Converted == 1)
        return QStringLiteral("1 Datei konvertiert!");
    return QString::number(Converted) + QStringLiteral(" Dateien konvertiert!");
}

QString FinalStatusText(int Files, int Converted) {
    if (Files == 0)
        return NoFilesText();
    return Converted == 0 ? NoneConvertedText() : ConvertedText(Converted);
}

QString DestNotFoundText(const QString& DestDir) {
    return QStringLiteral("Zielverzeichnis nicht gefunden: ") + ShowablePath(DestDir);
}

QString DestDirError(const QString& DestDir) {
    if (DestDir.isEmpty() || FolderExists(DestDir))
        return QString();
    return DestNotFoundText(DestDir);
}

QString RunGsDir(const QString& GsDirText) {
    QString dir = GsDirText;
    if (dir.size() > 1 && dir.endsWith(PathDelimiter))
        dir.chop(1);
    return dir;
}

bool MatchesWildcard(const QString& NameText, const QString& PatternText) {
    const std::vector<char32_t> Name = CodePoints(NameText), Pattern = CodePoints(PatternText);
    const auto nameSize = Name.size(), patternSize = Pattern.size();
    // Iterative match with one back-tracking point for the last "*".
    size_t n = 0, p = 0, starN = 0;
    std::ptrdiff_t starP = -1;
    while (n < nameSize) {
        if (p < patternSize && (Pattern[p] == U'?' || Pattern[p] == Name[n])) {
            ++n;
            ++p;
        } else if (p < patternSize && Pattern[p] == U'*') {
            starP = std::ptrdiff_t(p++);
            starN = n;
        } else if (starP >= 0) {
            p = size_t(starP) + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < patternSize && Pattern[p] == U'*')
        ++p;
    return p == patternSize;
}

void CollectMatchingFiles(const QString& Dir, const QString& Pattern, QStringList& List) {
    const QString searchPath = JoinPath(Dir, Pattern);
    const qsizetype cut = searchPath.lastIndexOf(PathDelimiter);
    // The folder part keeps its delimiter, so "/x" searches the root.
    const QString folder = cut < 0 ? QString() : searchPath.left(cut + 1);
    const QString namePattern = searchPath.mid(cut + 1);
    if (namePattern.isEmpty())
        return;

    // The folder by its bytes, and each entry classified relative to the open
    // folder, so that a name is never turned into text and back on the way.
    const QByteArray nativeFolder = EncodePath(folder.isEmpty() ? QStringLiteral(".") : folder);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(nativeFolder.constData()), ::closedir);
    if (!dir)
        return;
    const int dirFd = ::dirfd(dir.get());
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const QString name = DecodePath(QByteArray(entry->d_name));
        if (!IsRealEntry(name) || !MatchesWildcard(name, namePattern))
            continue;
        if (!IsRegularFile(dirFd, entry->d_name))
            continue;
        names.emplace_back(entry->d_name);
    }
    // In the order of the names' bytes, whatever order the folder keeps.
    std::sort(names.begin(), names.end());
    for (const QByteArray& native : names) {
        const QString name = DecodePath(native);
        List.append(folder.isEmpty() ? name : folder + name);
    }
}

QStringList BatchFiles(const QString& SourceDir, const QString& Patterns) {
    QStringList All, Matches;
    QString Left = Patterns;
    do {
        const QString Pattern = TakeFirstToken(Left, u';');
        Matches.clear();
        CollectMatchingFiles(SourceDir, Pattern, Matches);
        All << Matches;
    } while (!Left.isEmpty());
    return All;
}

QString GsProgramProblem(const QString& GsDir) {
    const QString Program = GsExecutable(GsDir);
    const QByteArray Native = EncodePath(Program);
    struct stat St {};
    if (::stat(Native.constData(), &St) == 0 && S_ISREG(St.st_mode) &&
        ::access(Native.constData(), X_OK) == 0)
        return QString();
    return Program;
}
