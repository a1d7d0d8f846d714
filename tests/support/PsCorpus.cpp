/*
 * Builds PostScript inputs and describes PDFs as text, so that two conversions can be compared as
 * strings. corpus returns names and contents in memory, partly made by groff, and writes no files
 * itself. describePdf runs several PDF tools on one file and keeps only the parts of their output
 * that should not change from one conversion to the next.
 */
#include "support/PsCorpus.h"

#include "common/NativePath.h"
#include "support/FakeGs.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

#include <unistd.h>

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::test {

// The result is empty when groff cannot be started, as nothing checks for that here.
QByteArray groff(const QByteArray& Roff) {
    QProcess Groff;
    Groff.start(QStringLiteral("groff"), {QStringLiteral("-Tps"), QStringLiteral("-ms")});
    Groff.write(Roff);
    Groff.closeWriteChannel();
    Groff.waitForFinished(60000);
    return Groff.readAllStandardOutput();
}

namespace {

// Text goes into a PostScript string as it is, so it must not hold unbalanced parentheses or
// backslashes.
QByteArray eps(int Width, int Height, const QByteArray& Text) {
    return "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 " + QByteArray::number(Width) + ' ' +
           QByteArray::number(Height) +
           "\n/Helvetica findfont 12 scalefont setfont 10 10 moveto (" + Text + ") show\n%%EOF\n";
}

} // namespace

std::vector<CorpusFile> corpus() {
    std::vector<CorpusFile> Files;
    for (int I = 0; I < 4; ++I) {
        QByteArray Roff = ".TL\nDokument " + QByteArray::number(I) + "\n.PP\n";
        // doc0.ps gets one "Seite" line and doc3.ps four, each followed by a page break, so the
        // documents differ in length.
        for (int P = 0; P <= I; ++P)
            Roff += "Seite " + QByteArray::number(P + 1) + " mit etwas Text.\n.bp\n.PP\n";
        Roff += "Ende.\n";
        Files.push_back({"doc" + QByteArray::number(I) + ".ps", groff(Roff)});
    }
    Files.push_back({"Bericht (Entwurf) 100%.ps", groff(".PP\nKlammern und Prozent im Namen.\n")});
    // The byte 0xFF occurs nowhere in UTF-8, so this name cannot be decoded as such.
    Files.push_back({"nicht-utf8-\xff.ps", groff(".PP\nEin Name, der kein UTF-8 ist.\n")});
    Files.push_back({"bild.eps", eps(200, 150, "EPS")});
    Files.push_back({"kaputt.ps", "%!PS\nthis is not postscript (\n"});
    Files.push_back({"beendet.ps", "%!PS\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                                   "(vor quit) show showpage quit\n"});
    // A procedure stored in globaldict must itself lie in global memory, so setglobal comes before
    // it is read. globaldict is searched before systemdict, so the new showpage hides the real
    // one, and a restore does not undo it.
    Files.push_back({"showpage-global.ps",
                     "%!PS\ntrue setglobal globaldict /showpage { (umgelenkt) print } put "
                     "false setglobal\n/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                     "(global) show showpage\n"});
    // Leaves six operands behind (1 2 3, the mark, 4 5) and two dictionaries that were begun and
    // not ended.
    Files.push_back({"stapel.ps", "%!PS\n1 2 3 [ 4 5 << /a 1 >> begin userdict begin\n"
                                  "/Helvetica findfont 20 scalefont setfont 72 700 moveto "
                                  "(Stapel) show showpage\n"});
    Files.push_back({"leer.ps", ""});
    Files.push_back({"ausgabe.ps", "%!PS\n(eine Meldung) =\n/Helvetica findfont 20 scalefont "
                                   "setfont 72 700 moveto (Meldung) show showpage\n"});
    return Files;
}

QString describePdf(const QString& Pdf, const QString& Password) {
    if (::access(EncodePath(Pdf).constData(), F_OK) != 0)
        return QStringLiteral("missing");
    // The tools get their arguments as text: a name that is not UTF-8 is
    // handed over as a link with a plain name.
    QString Path = Pdf;
    // Declared out here because the link must last until the last tool has run; the folder goes
    // when the function returns.
    QTemporaryDir LinkDir;
    if (HasUndecodableBytes(Pdf)) {
        Path = LinkDir.filePath(QStringLiteral("linked.pdf"));
        if (::symlink(EncodePath(Pdf).constData(), QFile::encodeName(Path).constData()) != 0)
            return QStringLiteral("unreachable");
    }
    // The same password is given to pdfinfo as the user password and to pdftotext and pdffonts as
    // the owner password, so the description depends on both.
    QStringList Pw;
    if (!Password.isEmpty())
        Pw << QStringLiteral("-upw") << Password;
    QString Info = QString::fromUtf8(runTool(QStringLiteral("pdfinfo"), Pw + QStringList{Path}));
    QStringList Kept;
    // Other lines, such as the dates, can differ between two runs. simplified() also folds the
    // column padding, so "Pages:     3" becomes "Pages: 3".
    for (const QString& Line : Info.split(u'\n'))
        if (Line.startsWith(QStringLiteral("Pages:")) ||
            Line.startsWith(QStringLiteral("Page size:")) ||
            Line.startsWith(QStringLiteral("Encrypted:")))
            Kept << Line.simplified();
    QStringList OwnerPw;
    if (!Password.isEmpty())
        OwnerPw << QStringLiteral("-opw") << Password;
    Kept << QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), OwnerPw + QStringList{Path, QStringLiteral("-")}));
    // The fonts as a set: subset tags and object numbers differ from file to
    // file, and Ghostscript writes the fonts in no fixed order.
    QStringList Fonts =
        QString::fromUtf8(runTool(QStringLiteral("pdffonts"), OwnerPw + QStringList{Path}))
            .replace(QRegularExpression(QStringLiteral("[A-Z]{6}\\+")), QString())
            .replace(QRegularExpression(QStringLiteral("\\s+\\d+\\s+\\d+\\s*$"),
                                        QRegularExpression::MultilineOption),
                     QString())
            .split(u'\n');
    // After the clean-up a line such as "ABCDEF+Helvetica ... 12 0" has lost its tag and its
    // object number; sorting then makes the order of the fonts irrelevant.
    std::sort(Fonts.begin(), Fonts.end());
    Kept << Fonts.join(u'\n');
    if (!Password.isEmpty()) {
        const QString Enc = QString::fromUtf8(
            runTool(QStringLiteral("qpdf"), {QStringLiteral("--show-encryption"),
                                             QStringLiteral("--password=") + Password, Path}));
        // Keeps the revision, the permissions and the user password line, so a difference in
        // protection shows up even when pages and text agree.
        for (const QString& Line : Enc.split(u'\n'))
            if (Line.startsWith(QStringLiteral("R = ")) ||
                Line.startsWith(QStringLiteral("P = ")) ||
                Line.startsWith(QStringLiteral("User password")))
                Kept << Line;
    }
    return Kept.join(u'\n');
}

} // namespace velmora::test
