/*
 * Turns the results of a run into text: one-line JSON objects for files, merges and the closing
 * summary, plus the progress line. Nothing is written to a stream here. The JSON functions add
 * their members in order to a TJsonLine, which passes keys and values through jsonValue; paths go
 * through JsonPathText first, with their bytes added as base64 when that text cannot hold them.
 */
#include "cli/CliReport.h"

#include "common/NativePath.h"
#include "conversion/RunPool.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// One JSON value in compact form. Qt writes the escapes (quotes,
// backslashes, control characters) and the UTF-8; wrapping the value in an
// array lets the object keep its keys in the order given, which QJsonObject
// would sort.
// Qt leaves DEL and the C1 controls as they are, which some terminals obey;
// they are escaped as well (they can only stand inside a string).
QString jsonValue(const QJsonValue& Value) {
    // The string ab comes back as ["ab"]; dropping the first and last byte leaves the value with
    // its own quotes.
    const QByteArray Array = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    const QString Text = QString::fromUtf8(Array.mid(1, Array.size() - 2));
    QString Escaped;
    Escaped.reserve(Text.size());
    for (const QChar C : Text) {
        if (C.unicode() >= 0x7F && C.unicode() <= 0x9F)
            Escaped += QStringLiteral("\\u%1").arg(unsigned(C.unicode()), 4, 16, QLatin1Char('0'));
        else
            Escaped += C;
    }
    return Escaped;
}

// An empty FText means that no member was added yet, so the first Add writes the opening brace and
// must come before Text, which closes a copy and leaves FText open.
class TJsonLine {
public:
    TJsonLine& Add(const char* Key, const QJsonValue& Value) {
        FText += (FText.isEmpty() ? QStringLiteral("{") : QStringLiteral(",")) +
                 jsonValue(QString::fromLatin1(Key)) + u':' + jsonValue(Value);
        return *this;
    }
    QString Text() const { return FText + u'}'; }

private:
    QString FText;
};

// No texts give null, not an empty string. Several are joined by a line break, which jsonValue
// escapes, so the object stays on one line.
QJsonValue textOrNull(const QStringList& Texts) {
    return Texts.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(Texts.join(u'\n'));
}

} // namespace

QString JsonPathText(const QString& Path) {
    QString Text = Path;
    for (qsizetype I = 0; I < Text.size(); ++I) {
        // Every lone surrogate: DecodePath's bytes, and nothing else can
        // stand in JSON's UTF-8 either.
        const QChar C = Text[I];
        // A proper pair is stepped over whole; a high surrogate at the end of the text, or before
        // anything but a low one, is replaced unit for unit, so the length stays the same.
        if (C.isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
            ++I;
        else if (C.isSurrogate())
            Text[I] = QChar::ReplacementCharacter;
    }
    return Text;
}

QString FileResultJson(const TCliFileResult& R) {
    TJsonLine Line;
    Line.Add("type", QStringLiteral("file"))
        .Add("source", JsonPathText(R.Source))
        .Add("target", JsonPathText(R.Target));
    // U+FFFD loses the original byte, so two names can read alike in "source"; the base64 form
    // still tells them apart.
    if (HasUndecodableBytes(R.Source))
        Line.Add("source_b64", QString::fromLatin1(EncodePath(R.Source).toBase64()));
    if (HasUndecodableBytes(R.Target))
        Line.Add("target_b64", QString::fromLatin1(EncodePath(R.Target).toBase64()));
    const QJsonValue Null(QJsonValue::Null);
    // Null keeps a failed file's 0 from reading as a count. Seconds are rounded to milliseconds:
    // 1.23456 becomes 1235 / 1000 = 1.235.
    Line.Add("result", R.Converted ? QStringLiteral("converted") : QStringLiteral("failed"))
        .Add("pages", R.Converted ? QJsonValue(R.Pages) : Null)
        .Add("bytes", R.Converted ? QJsonValue(R.Bytes) : Null)
        .Add("seconds", std::round(R.Seconds * 1000) / 1000)
        .Add("error", textOrNull(R.Errors))
        .Add("output", textOrNull(R.Output));
    return Line.Text();
}

QString MergeResultJson(const TCliMergeResult& R) {
    TJsonLine Line;
    Line.Add("type", QStringLiteral("merge")).Add("target", JsonPathText(R.Target));
    if (HasUndecodableBytes(R.Target))
        Line.Add("target_b64", QString::fromLatin1(EncodePath(R.Target).toBase64()));
    const QJsonValue Null(QJsonValue::Null);
    QJsonArray Files, Encoded;
    bool AnyUndecodable = false;
    // Encoded gets an entry for every source, so that "files_b64", added once one name needs it,
    // matches "files" index by index.
    for (const QString& Source : R.Sources) {
        Files << JsonPathText(Source);
        Encoded << QString::fromLatin1(EncodePath(Source).toBase64());
        AnyUndecodable = AnyUndecodable || HasUndecodableBytes(Source);
    }
    Line.Add("result", R.Written ? QStringLiteral("written") : QStringLiteral("failed"))
        .Add("pages", R.Written ? QJsonValue(R.Pages) : Null)
        .Add("bytes", R.Written ? QJsonValue(R.Bytes) : Null)
        .Add("files", Files);
    if (AnyUndecodable)
        Line.Add("files_b64", Encoded);
    Line.Add("error", R.Error.isEmpty() ? Null : QJsonValue(R.Error));
    return Line.Text();
}

QString SummaryJson(int Matched, int Converted, int Failed, int Exit) {
    return TJsonLine()
        .Add("type", QStringLiteral("summary"))
        .Add("matched", Matched)
        .Add("converted", Converted)
        .Add("failed", Failed)
        .Add("exit", Exit)
        .Text();
}

QString ProgressText(int Done, int Total, int Failed, qint64 ElapsedMs) {
    QString Text = QStringLiteral("%1/%2 Dateien, %3 fehlgeschlagen, %4 vergangen")
                       .arg(Done)
                       .arg(Total)
                       .arg(Failed)
                       .arg(ClockText(ElapsedMs));
    // A negative RemainingMs means no estimate; the text then ends after the time gone.
    if (const qint64 Left = RemainingMs(Done, Total, ElapsedMs); Left >= 0)
        Text += QStringLiteral(", noch etwa ") + ClockText(Left);
    return Text;
}
