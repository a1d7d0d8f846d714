#pragma once
// The options a print job carries (the fifth argument of a CUPS backend:
// "name=value" pairs separated by blanks, values maybe quoted), and the two
// of them that change Velmora's conversion of the job.
#include <QHash>
#include <QString>

#include <optional>

// The option names that the queue takes from a job ("lp -o velmora-profile=ebook").
inline constexpr char ProfileOption[] = "velmora-profile";
inline constexpr char PdfAOption[] = "velmora-pdfa";

// Every option of Text by its name (names as given; the last of two wins).
// A value may be quoted with '...' or "..." and may escape a character with
// a backslash; a name without "=" has the value "true".
QHash<QString, QString> ParseJobOptions(const QString& Text);

// What the job's options choose instead of the user's settings.
struct TJobChoices {
    std::optional<int> ProfileIndex; // an item of PdfProfiles
    std::optional<bool> PdfA;
};

// The choices of Options; false with Error set (German, for the job's
// message) when one of them has a value that means nothing.
bool JobChoicesFrom(const QHash<QString, QString>& Options, TJobChoices& Choices, QString& Error);
