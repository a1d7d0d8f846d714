// velmora-cli: the conversion run of the Velmora window on the command line.
// Options and patterns (or a list of files) in, "Datei: " lines and the
// window's status texts (or JSON lines) on standard output, Ghostscript's
// complaints and the file errors on standard error, with a progress line
// there when it is a terminal, and an exit status a script can act on.
#include "cli/CliInterrupt.h"
#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/CliSettings.h"
#include "cli/CliWatch.h"
#include "common/CoreDumps.h"
#include "common/NativePath.h"
#include "conversion/PdfCrypt.h"

#include <QCoreApplication>

#include <cstdio>

#include <malloc.h>

#include <sys/ioctl.h>
#include <unistd.h>

namespace {

void writeBytes(FILE* Stream, const QByteArray& Bytes) {
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), Stream);
    // Each line at once, so that the two streams interleave as they happen.
    std::fflush(Stream);
}

// A line for a person, maybe at a terminal: what Ghostscript printed and the
// names of files are anyone's text, so no control character in it other
// than a line break or a tab is written as it is (ShowableText).
void writeLine(FILE* Stream, const QString& Text) {
    writeBytes(Stream, ShowableText(Text).toUtf8() + '\n');
}

// A line of --report json as it is: its escapes keep every control
// character out already, and \xNN inside a string would not be JSON.
void writeJsonLine(FILE* Stream, const QString& Line) {
    writeBytes(Stream, Line.toUtf8() + '\n');
}

// Text as it is, no line end: the progress line redraws itself with "\r".
void writeRaw(FILE* Stream, const QString& Text) {
    const QByteArray Bytes = Text.toUtf8();
    std::fwrite(Bytes.constData(), 1, size_t(Bytes.size()), Stream);
    std::fflush(Stream);
}

int terminalColumns() {
    winsize Size{};
    return ::ioctl(STDERR_FILENO, TIOCGWINSZ, &Size) == 0 ? Size.ws_col : 0;
}

int usageError(const QString& Message) {
    writeLine(stderr, QStringLiteral("velmora-cli: ") + Message);
    writeLine(stderr, QStringLiteral("Try 'velmora-cli --help' for more information."));
    return ceUsage;
}

} // namespace

int main(int argc, char* argv[]) {
    DisableCoreDumps();
    // A file's texts (up to megabytes of Ghostscript's output, on every
    // thread) come and go file by file. glibc raises its threshold for
    // mapping a block on its own to the largest block freed so far, after
    // which such texts stay in its heaps, and the peak grows with the run;
    // a fixed threshold gives each back when it goes.
    ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    // The arguments are bytes: folders and patterns must name the very files
    // whose names are not UTF-8, which QCoreApplication::arguments would have
    // turned into U+FFFD. Taken before the application may rearrange argv.
    QStringList Args;
    for (int I = 1; I < argc; ++I)
        Args << DecodePath(QByteArray(argv[I]));
    QCoreApplication App(argc, argv);
    try {
        const TCliParse Parsed = ParseCliArguments(Args);
        if (!Parsed.Error.isEmpty())
            return usageError(Parsed.Error);
        if (Parsed.Options.Help) {
            std::fputs(CliHelpText().toUtf8().constData(), stdout);
            return ceAllConverted;
        }
        if (Parsed.Options.Version) {
            writeLine(stdout, CliVersionText());
            return ceAllConverted;
        }

        InstallInterruptHandlers();
        // A watch ends after the running files; a second signal stops them.
        if (Parsed.Options.Watch)
            FinishRunningOnFirstSignal();
        const TCliResolve Resolved = ResolveCliOptions(Parsed.Options, CliSettingsFile());
        if (!Resolved.Error.isEmpty())
            return usageError(Resolved.Error);
        for (const QString& Warning : Resolved.Warnings)
            writeLine(stderr, QStringLiteral("velmora-cli: warning: ") + Warning);

        // The progress line is for a person at a terminal, never for a file.
        const bool Json = Resolved.Config.JsonReport;
        const TCliStreams Streams{[Json](const QString& Line) {
                                      Json ? writeJsonLine(stdout, Line) : writeLine(stdout, Line);
                                  },
                                  [](const QString& Text) { writeLine(stderr, Text); },
                                  [](const QString& Text) { writeRaw(stderr, Text); },
                                  ::isatty(STDERR_FILENO) == 1, &terminalColumns};
        const int Status = Parsed.Options.Watch ? RunCliWatch(Resolved.Config, Streams)
                                                : RunCli(Resolved.Config, Streams);
        if (Status == ceInterrupted)
            writeLine(stderr, QStringLiteral("velmora-cli: interrupted"));
        // A run shorter than the loading of libqpdf ends after it.
        FinishPdfLibraryPreload();
        return Status;
    } catch (const std::exception& E) {
        writeLine(stderr, QStringLiteral("velmora-cli: ") + QString::fromLocal8Bit(E.what()));
        return ceSomeFailed;
    }
}
