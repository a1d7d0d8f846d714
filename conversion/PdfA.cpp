/*
 * Locates the sRGB profile of a Ghostscript installation and builds the switches and the
 * PostScript program that embed it in a PDF/A. FindSrgbProfile has to run first, since the path it
 * hands back goes into both PdfASwitches and PdfADefinition. Both need the same path: one permits
 * the read, the other opens the file. The functions keep no state between calls, so each search
 * looks at the disk afresh.
 */
#include "conversion/PdfA.h"

#include "common/NativePath.h"
#include "conversion/GsArguments.h"

#include <QDir>
#include <QVersionNumber>

#include <algorithm>
#include <cstdlib>

#include <sys/stat.h>

namespace {

constexpr char kProfileName[] = "srgb.icc";

// A regular file at Path, links followed.
bool isRegularFile(const QString& Path) {
    // A failing stat, whatever its cause, counts as no file, so the search moves on to the next
    // candidate.
    struct stat Info {};
    return ::stat(EncodePath(Path).constData(), &Info) == 0 && S_ISREG(Info.st_mode);
}

// The version folders below share/ghostscript, newest first.
QStringList versionFolders(const QString& Share) {
    QStringList Names = QDir(Share).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared as numbers, not text: 10.0 comes before 9.56, which a plain string sort would put
    // first.
    std::sort(Names.begin(), Names.end(), [](const QString& A, const QString& B) {
        return QVersionNumber::fromString(B) < QVersionNumber::fromString(A);
    });
    return Names;
}

// Paths are listed in order of preference and need not exist; the caller tests them.
QStringList candidates(const QString& GsDir) {
    const QString Root = GsWorkDir(GsDir);
    QStringList Paths{Root + QStringLiteral("/iccprofiles/")};
    const QString Share = Root + QStringLiteral("/share/ghostscript");
    for (const QString& Version : versionFolders(Share))
        Paths << Share + u'/' + Version + QStringLiteral("/iccprofiles/");
    Paths << Root + QStringLiteral("/share/color/icc/ghostscript/");
    for (QString& Path : Paths)
        Path += QLatin1String(kProfileName);
    return Paths;
}

// Falls back to Path unchanged when realpath fails. The buffer realpath allocates is freed here.
QString resolved(const QString& Path) {
    char* Real = ::realpath(EncodePath(Path).constData(), nullptr);
    if (!Real)
        return Path;
    const QString Result = DecodePath(QByteArray(Real));
    std::free(Real);
    return Result;
}

} // namespace

bool FindSrgbProfile(const QString& GsDir, QString& Profile, QString& Error) {
    for (const QString& Candidate : candidates(GsDir)) {
        if (!isRegularFile(Candidate))
            continue;
        Profile = resolved(Candidate);
        // Tested after the links are resolved, so a pattern character in a link's target counts
        // too. The first regular file decides: if its path is refused, later candidates are not
        // tried.
        if (Profile.contains(u'*') || Profile.contains(u'?') || Profile.contains(u'\\')) {
            Error = QStringLiteral("Der Pfad des sRGB-Farbprofils %1 enthält Zeichen (*, ?, \\), "
                                   "die Ghostscript als Muster liest; PDF/A ist so nicht möglich.")
                        .arg(ShowablePath(Profile));
            Profile.clear();
            return false;
        }
        return true;
    }
    // Profile is left as the caller passed it here, whereas the refusal above clears it.
    Error = QStringLiteral("Das sRGB-Farbprofil (srgb.icc) von Ghostscript wurde nicht gefunden; "
                           "ohne es ist kein PDF/A möglich. Gesucht: %1")
                .arg(ShowablePath(candidates(GsDir).join(QStringLiteral(", "))));
    return false;
}

QStringList PdfASwitches(const QString& Profile) {
    return {QStringLiteral("-dPDFA=2"), QStringLiteral("-dPDFACompatibilityPolicy=2"),
            QStringLiteral("-sColorConversionStrategy=RGB"),
            QStringLiteral("--permit-file-read=") + Profile};
}

QByteArray PostScriptString(QByteArrayView Bytes) {
    QByteArray Text = "(";
    for (const char C : Bytes) {
        // Unsigned, so that bytes from 0x80 up do not turn negative in the comparisons and shifts.
        const auto Byte = static_cast<unsigned char>(C);
        if (C == '\\' || C == '(' || C == ')') {
            Text += '\\';
            Text += C;
        } else if (Byte < 0x20 || Byte > 0x7E) {
            // Always three octal digits, so a digit that follows is not read as part of the
            // escape: 0xC3 becomes \303.
            Text += '\\';
            Text += char('0' + (Byte >> 6));
            Text += char('0' + ((Byte >> 3) & 7));
            Text += char('0' + (Byte & 7));
        } else {
            Text += C;
        }
    }
    return Text + ')';
}

// The order matters: each object is defined before it is filled, and the catalogue refers to the
// intent last. /N 3 matches the RGB conversion PdfASwitches asks for.
QByteArray PdfADefinition(const QString& Profile) {
    // "file" raises invalidfileaccess or undefinedfilename when the profile
    // cannot be read, which ends Ghostscript with an error.
    return "% PDF/A-2b: the sRGB profile as output intent.\n"
           "[/_objdef {VelmoraIcc} /type /stream /OBJ pdfmark\n"
           "[{VelmoraIcc} << /N 3 >> /PUT pdfmark\n"
           "[{VelmoraIcc} " +
           PostScriptString(EncodePath(Profile)) +
           " (r) file /PUT pdfmark\n"
           "[/_objdef {VelmoraIntent} /type /dict /OBJ pdfmark\n"
           "[{VelmoraIntent} << /Type /OutputIntent /S /GTS_PDFA1 /DestOutputProfile {VelmoraIcc}\n"
           "  /OutputConditionIdentifier (sRGB IEC61966-2.1) /Info (sRGB IEC61966-2.1)\n"
           "  >> /PUT pdfmark\n"
           "[{Catalog} << /OutputIntents [ {VelmoraIntent} ] >> /PUT pdfmark\n";
}

QString PdfAEncryptionText() {
    return QStringLiteral("PDF/A verbietet Verschlüsselung: ein PDF/A-Dokument kann kein Passwort "
                          "und keine Einschränkungen haben.");
}
