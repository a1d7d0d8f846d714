#pragma once
// The program's command line: what a desktop entry passes for the files and
// folders dropped on its launcher (%F), and --help and --version. Every other
// option is left alone, so that a launcher adding one of its own still opens
// the window.
#include <QString>
#include <QStringList>
#include <QUrl>

struct TStartupArgs {
    bool Help = false;
    bool Version = false;
    QStringList Paths; // files and folders, in the given order
};

// Args without the program name. "--" ends the options; a file: URL counts
// as the local path it names, any other address is left alone.
inline TStartupArgs ParseStartupArgs(const QStringList& Args) {
    TStartupArgs parsed;
    bool options = true;
    for (const QString& arg : Args) {
        if (options && arg == QLatin1String("--")) {
            options = false;
        } else if (options && arg == QLatin1String("--help")) {
            parsed.Help = true;
        } else if (options && arg == QLatin1String("--version")) {
            parsed.Version = true;
        } else if (options && arg.startsWith(u'-')) {
            continue;
        } else if (arg.startsWith(QLatin1String("file:")) || arg.contains(QLatin1String("://"))) {
            // A launcher may pass addresses; only those of local files count.
            const QUrl url(arg);
            if (url.isLocalFile())
                parsed.Paths << url.toLocalFile();
        } else if (!arg.isEmpty()) {
            parsed.Paths << arg;
        }
    }
    return parsed;
}

inline QString StartupHelpText() {
    return QStringLiteral(
        "Usage: velmora [FILE...|FOLDER]\n"
        "Opens the Velmora window, which converts PostScript files to PDF with Ghostscript.\n"
        "\n"
        "A folder fills the window's source folder (\"PS-Verzeichnis\"); files of one\n"
        "folder fill the source folder and the file field (\"Dateien\", the names joined\n"
        "with \";\"). Files of several folders are refused with a message. Nothing is\n"
        "converted until \"Starten\" is pressed.\n"
        "\n"
        "      --help     show this help and end\n"
        "      --version  show the version and end\n");
}
