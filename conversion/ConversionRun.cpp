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

constexpr int StatusPathLength = 45;

// A regular file, or a link that ends at one. fstatat only looks, it never
// opens, so a FIFO cannot block the listing.
bool IsRegularFile(int DirFd, const char* Name) {
    struct stat st{};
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

// Holds back what one file's conversion reports, in order, until the run
// knows whether the file failed for its folder.
class TFileReports : public TConversionReport {
public:
    void ClearOutput() override { FEvents.push_back({TKind::Clear, QString()}); }
    void ShowOutput(const QString& Text) override { FEvents.push_back({TKind::Output, Text}); }
    void ReportError(const QString& Message) override {
        FEvents.push_back({TKind::Error, Message});
    }

    bool ShowedOutput() const {
        return std::any_of(FEvents.begin(), FEvents.end(),
                           [](const TEvent& E) { return E.Kind == TKind::Output; });
    }
    QString FirstError() const {
        for (const TEvent& E : FEvents)
            if (E.Kind == TKind::Error)
                return E.Text;
        return QString();
    }
    void PassOn(TConversionReport& To) {
        for (const TEvent& E : FEvents) {
            switch (E.Kind) {
            case TKind::Clear:
                To.ClearOutput();
                break;
            case TKind::Output:
                To.ShowOutput(E.Text);
                break;
            case TKind::Error:
                To.ReportError(E.Text);
                break;
            }
        }
        FEvents.clear();
    }
    void Drop() { FEvents.clear(); }

private:
    enum class TKind { Clear, Output, Error };
    struct TEvent {
        TKind Kind;
        QString Text;
    };
    std::vector<TEvent> FEvents;
};

// A file that failed while its PDF's folder takes no new file (gone, no
// folder, closed to this user, read-only) failed for the folder: the next
// files there fail alike. Its first message tells why, and the same message
// (the PDF's name aside) is shown once per run instead of two boxes per file.
class TFolderFailures {
public:
    void Report(TFileReports& Held, bool Converted, const QString& PdfPath, TConversionReport& To) {
        const QString First = Held.FirstError();
        const QString Key = FolderFailureKey(Converted, First, Held.ShowedOutput(), PdfPath);
        if (Key.isEmpty()) {
            Held.PassOn(To);
            return;
        }
        if (!FShown.contains(Key)) {
            FShown << Key;
            To.ReportError(First);
        }
        Held.Drop();
    }

private:
    QStringList FShown;
};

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
    struct stat st{};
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

QString GsNotFoundText() { return QStringLiteral("Ghostscript nicht gefunden!"); }
QString NoFilesText() { return QStringLiteral("Keine passenden Dateien gefunden!"); }
QString NoneConvertedText() {
    return QStringLiteral("Keine Datei konvertiert!");
}

QString FileStatusText(const QString& PsFile) {
    return QStringLiteral("Datei: ") + ShortenPath(ShowablePath(PsFile), StatusPathLength);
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

TRunResult TConversionRun::Execute() {
    TRunResult result;
    const QString gsDir = RunGsDir(FSurroundings.GsDirText());
    if (!FolderExists(gsDir)) {
        FSurroundings.ReportError(GsNotFoundText());
        return result;
    }
    const QString destError = DestDirError(FSurroundings.DestDir());
    if (!destError.isEmpty()) {
        FSurroundings.ReportError(destError);
        result.DestMissing = true;
        return result;
    }
    QString patterns = FSurroundings.PatternsText();
    if (patterns.isEmpty())
        return result;

    const QString profile = PdfProfileFor(FSurroundings.ProfileIndex());
    const QString keyLength = FSurroundings.KeyLength();
    const qint32 permissions = PermissionValue(FSurroundings.Restrictions());
    const qint64 timeLimitMs = FSurroundings.TimeLimitMs();
    const qint64 memoryBudget = FSurroundings.MemoryBudget();
    const TPdfOptions pdfOptions = FSurroundings.PdfOptions();

    result.Ran = true;
    FSurroundings.SetActivity(true);
    TFileReports held;
    TShowableReport report(held);
    const std::unique_ptr<TGsEngine> engine = MakeGsEngine(FSurroundings.EngineKind(), report);
    TFolderFailures folderFailures;
    QStringList files;
    do {
        const QString pattern = TakeFirstToken(patterns, u';');
        files.clear();
        CollectMatchingFiles(FSurroundings.SourceDir(), pattern, files);
        for (qsizetype i = 0; i < files.size(); ++i) {
            const QString& path = files[i];
            if (TGsProcess::CancelRequested())
                break;
            // The later patterns' files are not known yet: what this one has
            // left decides whether a resident worker pays for its start.
            engine->SetFilesAhead(int(files.size() - i));
            FSurroundings.SetStatus(FileStatusText(path));
            FSurroundings.FileStarted(path);
            ++result.Files;
            const QString destDir = FSurroundings.DestDir();
            report.SetFile(path, destDir);
            const TGsJob job{gsDir,       path,    destDir,
                             profile,     keyLength, ShareSecret(FSurroundings.Password()),
                             permissions, FSurroundings.NoLimit(), FSurroundings.Encrypt(),
                             timeLimitMs, pdfOptions, memoryBudget};
            const bool converted = engine->ConvertFile(job);
            if (converted)
                ++result.Converted;
            folderFailures.Report(held, converted, OutputPath(path, destDir), FSurroundings);
        }
    } while (!patterns.isEmpty() && !TGsProcess::CancelRequested());
    FSurroundings.SetActivity(false);

    FSurroundings.SetStatus(FinalStatusText(result.Files, result.Converted));
    return result;
}
