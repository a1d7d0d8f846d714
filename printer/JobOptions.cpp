/*
 * Turns a job's option text into a table in one left-to-right pass, then picks from it the options
 * that affect the conversion. The parser accepts any text and reports no errors; only the second
 * step judges values, and it stops at the first one it cannot use.
 */
#include "printer/JobOptions.h"

#include "conversion/GsArguments.h"

#include <QStringList>

QHash<QString, QString> ParseJobOptions(const QString& Text) {
    QHash<QString, QString> Options;
    qsizetype I = 0;
    const qsizetype N = Text.size();
    // Each round consumes at least one character or reaches the end, so the loop ends on any
    // input.
    while (I < N) {
        while (I < N && Text[I].isSpace())
            ++I;
        QString Name;
        while (I < N && !Text[I].isSpace() && Text[I] != u'=')
            Name += Text[I++];
        if (I < N && Text[I] == u'=') {
            ++I;
            QString Value;
            QChar Quote;
            // Quotes may open and close inside a value: a"b c"d gives ab cd. A quote left open
            // runs to the end of Text.
            while (I < N && (!Quote.isNull() || !Text[I].isSpace())) {
                const QChar C = Text[I++];
                // Tested before the quotes, so an escaped quote is plain text; a backslash that
                // ends Text stands for itself.
                if (C == u'\\' && I < N)
                    Value += Text[I++];
                else if (Quote.isNull() && (C == u'\'' || C == u'"'))
                    Quote = C;
                else if (!Quote.isNull() && C == Quote)
                    Quote = QChar();
                else
                    Value += C;
            }
            if (!Name.isEmpty())
                Options.insert(Name, Value);
        } else if (!Name.isEmpty()) {
            Options.insert(Name, QStringLiteral("true"));
        }
    }
    return Options;
}

namespace {

std::optional<bool> boolValue(const QString& Value) {
    const QString V = Value.trimmed().toLower();
    for (const char* Yes : {"true", "yes", "on", "1"})
        if (V == QLatin1String(Yes))
            return true;
    for (const char* No : {"false", "no", "off", "0"})
        if (V == QLatin1String(No))
            return false;
    return std::nullopt;
}

} // namespace

bool JobChoicesFrom(const QHash<QString, QString>& Options, TJobChoices& Choices, QString& Error) {
    Choices = TJobChoices();
    const auto Profile = Options.constFind(QLatin1String(ProfileOption));
    if (Profile != Options.cend()) {
        const QString Name = Profile->trimmed().toLower();
        QStringList Names;
        for (int Index = 0; Index < int(PdfProfiles.size()); ++Index) {
            Names << PdfProfiles[size_t(Index)];
            // Name is lower case by now, so an entry with a capital letter would never match.
            if (Name == PdfProfiles[size_t(Index)])
                Choices.ProfileIndex = Index;
        }
        if (!Choices.ProfileIndex) {
            Error =
                QStringLiteral("Unbekanntes Profil \u201e%1\u201c (Option %2); erlaubt sind: %3")
                    .arg(*Profile, QLatin1String(ProfileOption), Names.join(QStringLiteral(", ")));
            return false;
        }
    }
    const auto PdfA = Options.constFind(QLatin1String(PdfAOption));
    if (PdfA != Options.cend()) {
        // A bare option name arrives as "true" and so switches PdfA on.
        Choices.PdfA = boolValue(*PdfA);
        if (!Choices.PdfA) {
            Error = QStringLiteral("Ungültiger Wert \u201e%1\u201c für die Option %2; erlaubt sind "
                                   "true oder false")
                        .arg(*PdfA, QLatin1String(PdfAOption));
            return false;
        }
    }
    return true;
}
