// The window's texts of a run: the progress line, the end status and the
// reason a file of the summary gives.
#include "window/RunStatus.h"

#include "conversion/GsConversion.h"

#include <gtest/gtest.h>

namespace {

// The time left is the time per finished file multiplied by the files still to do: 12 of 30 in 8 s
// leaves 18 files, 8 * 18 / 12 = 12 s, shown as "0:12". One of 7200 in 1 s leaves 7199 s,
// "1:59:59". There is no estimate before the first file is done or after the last.
TEST(RunStatus, ProgressTellsFilesFailuresAndTheTimeLeft) {
    const struct {
        int done, total, failed;
        qint64 elapsed;
        const char* text;
    } cases[] = {
        {0, 30, 0, 0, "0 von 30 Dateien"},
        {12, 30, 0, 8000, "12 von 30 Dateien, noch etwa 0:12"},
        {12, 30, 1, 8000, "12 von 30 Dateien, 1 fehlgeschlagen, noch etwa 0:12"},
        {1, 7200, 0, 1000, "1 von 7200 Dateien, noch etwa 1:59:59"},
        {30, 30, 2, 9000, "30 von 30 Dateien, 2 fehlgeschlagen"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RunProgressText(c.done, c.total, c.failed, c.elapsed), QString::fromUtf8(c.text));
}

// The number converted selects the wording: none, one (singular) or several. An empty run has a
// text of its own, and a stop only puts a prefix in front.
TEST(RunStatus, EndTextKeepsTheOldTextsAndAddsFailuresAndStops) {
    const struct {
        int files, converted, failed;
        bool stopped;
        const char* text;
    } cases[] = {
        {0, 0, 0, false, "Keine passenden Dateien gefunden!"},
        {3, 3, 0, false, "3 Dateien konvertiert!"},
        {1, 1, 0, false, "1 Datei konvertiert!"},
        {30, 28, 2, false, "28 Dateien konvertiert, 2 fehlgeschlagen!"},
        {2, 1, 1, false, "1 Datei konvertiert, 1 fehlgeschlagen!"},
        {2, 0, 2, false, "Keine Datei konvertiert, 2 fehlgeschlagen!"},
        {5, 3, 0, true, "Abgebrochen: 3 Dateien konvertiert!"},
        {5, 0, 1, true, "Abgebrochen: Keine Datei konvertiert, 1 fehlgeschlagen!"},
    };
    for (const auto& c : cases) {
        // Failures are passed separately from the counts; the third count is 0 in every row.
        const TRunCounts counts{c.files, c.converted, 0};
        EXPECT_EQ(RunEndText(counts, c.failed, c.stopped), QString::fromUtf8(c.text));
    }
}

TEST(RunStatus, ReasonIsWhatGhostscriptSaidFirstAndTheMessages) {
    TFileResult r;
    r.Source = "/ps/a.ps";
    const QString report = "Error: /undefined in foo\nOperand stack:\n   foo";
    const QString limit = "Fehler beim Anlegen der PDF-Datei!\r\n/pdf/a.pdf\r\nKein Platz";
    r.Output = {report};
    r.Errors = {limit, FileErrorText(r.Source)};
    r.Texts = {report, limit, FileErrorText(r.Source)};
    // Of the multi-line report only the first line remains, with "…" for the rest. The error
    // message follows in full with its "\r\n" turned into "\n", and the general line naming the
    // file is dropped.
    EXPECT_EQ(FailureReason(r),
              QString::fromUtf8("Error: /undefined in foo …\n"
                                "Fehler beim Anlegen der PDF-Datei!\n/pdf/a.pdf\nKein Platz"));
    // Nothing but the file's own line: a plain reason.
    r.Output.clear();
    // With that general line alone, dropping it would leave nothing to show, so a fixed sentence
    // takes its place.
    r.Errors = r.Texts = {FileErrorText(r.Source)};
    EXPECT_EQ(FailureReason(r), "Die Datei konnte nicht in PDF konvertiert werden.");
}

} // namespace
