/*
 * Puts the figures and results of a run into German text for the window. RunProgressText serves
 * the run while it goes on, RunEndText its end, and FailureReason condenses the messages of one
 * file. The functions keep no state, so each text depends on the arguments alone.
 */
#include "window/RunStatus.h"

#include "common/NativePath.h"
#include "conversion/ConversionRun.h"
#include "conversion/GsConversion.h"

#include <QStringList>

namespace {

// "1 Datei konvertiert", "Keine Datei konvertiert", "3 Dateien konvertiert".
QString convertedPart(int Converted) {
    // Both wordings have to end in "!", because the last character is cut off unseen.
    QString Text = Converted == 0 ? NoneConvertedText() : ConvertedText(Converted);
    Text.chop(1); // the "!" goes to the end of the whole line
    return Text;
}

QString oneLine(QString Text) {
    // Pairs go first; the other way round "\r\n" would become two line breaks. Breaks inside the
    // text stay, only the ends are trimmed.
    Text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Text.replace(u'\r', u'\n');
    return Text.trimmed();
}

} // namespace

QString RunProgressText(int Done, int Total, int Failed, qint64 ElapsedMs) {
    QString Text = QStringLiteral("%1 von %2 Dateien").arg(Done).arg(Total);
    if (Failed > 0)
        Text += QStringLiteral(", %1 fehlgeschlagen").arg(Failed);
    // A negative value means that there is no estimate; 0 is still shown.
    if (const qint64 Left = RemainingMs(Done, Total, ElapsedMs); Left >= 0)
        Text += QStringLiteral(", noch etwa ") + ClockText(Left);
    return Text;
}

QString RunEndText(const TRunCounts& Counts, int Failed, bool Stopped) {
    // Tested first, so that a stopped run says so with or without failures.
    if (Stopped)
        return QStringLiteral("Abgebrochen: ") + convertedPart(Counts.Converted) +
               (Failed > 0 ? QStringLiteral(", %1 fehlgeschlagen").arg(Failed) : QString()) + u'!';
    if (Failed == 0)
        return FinalStatusText(Counts.Files, Counts.Converted);
    return convertedPart(Counts.Converted) + QStringLiteral(", %1 fehlgeschlagen!").arg(Failed);
}

QString FailureReason(const TFileResult& Result) {
    // Normalized like the lines below, or the comparison with them would miss over a different
    // line break.
    const QString Generic = oneLine(FileErrorText(Result.Source));
    QStringList Parts;
    for (const QString& Text : Result.Texts) {
        QString Line = oneLine(Text);
        // Ghostscript's report is long (its stacks): its first line tells
        // what went wrong, the viewer shows the rest.
        if (Result.Output.contains(Text)) {
            const qsizetype End = Line.indexOf(u'\n');
            if (End >= 0)
                Line = Line.left(End).trimmed() + QStringLiteral(" …");
        }
        // A message that occurs twice is listed once.
        if (!Line.isEmpty() && Line != Generic && !Parts.contains(Line))
            Parts << Line;
    }
    if (Parts.isEmpty())
        return QStringLiteral("Die Datei konnte nicht in PDF konvertiert werden.");
    return Parts.join(u'\n');
}
