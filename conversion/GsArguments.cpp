/*
 * Turns a conversion job into the paths and the argument list for Ghostscript, and maps the
 * settings' item indexes to profile names, key lengths and permission bits. GsFixedSwitches builds
 * the part shared by a run, and GsArguments adds what belongs to one file. The order of the list
 * matters: "-q" comes first and the input last, and both GsArguments and
 * TGsConversion::ConvertFile insert by position.
 */
#include "conversion/GsArguments.h"

#include "conversion/PdfA.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QChar kDelimiter = u'/';

// An empty path stays empty instead of becoming the current folder.
QString absoluteFrom(const QString& Path) {
    if (Path.isEmpty() || Path.startsWith(kDelimiter))
        return Path;
    return QDir::current().absoluteFilePath(Path);
}

QString withDelimiter(const QString& Dir) {
    return Dir.endsWith(kDelimiter) ? Dir : Dir + kDelimiter;
}

} // namespace

QString PdfProfileFor(int Index) {
    if (Index < 0 || Index >= static_cast<int>(PdfProfiles.size()))
        return QStringLiteral("default");
    return PdfProfiles[static_cast<std::size_t>(Index)];
}

// Bits 0 and 1 are clear in every result. NoPrint with NoEdit clears 0x4 and 0x408, which takes
// 1036 from -4 and gives -1040.
qint32 PermissionValue(const TRestrictions& R) {
    quint32 Bits = ~quint32{3}; // -4: everything granted
    if (R.NoPrint)
        Bits &= ~quint32{0x4};
    else if (R.LowPrint)
        Bits &= ~quint32{0x800};
    if (R.NoExtract)
        Bits &= ~quint32{0x210};
    if (R.NoEdit)
        Bits &= ~quint32{0x408};
    if (R.NoFill)
        Bits &= ~quint32{0x120};
    return static_cast<qint32>(Bits);
}

QString GsWorkDir(const QString& GsDir) {
    return absoluteFrom(GsDir);
}

QString GsExecutable(const QString& GsDir) {
    return GsWorkDir(GsDir) + QStringLiteral("/bin/gs");
}

QString InputPath(const QString& PsFile) {
    return QDir::current().absoluteFilePath(PsFile);
}

QString OutputPath(const QString& PsFile, const QString& DestDir) {
    const QString Input = InputPath(PsFile);
    // The folder is split off before the dot is sought, so a dot in a folder name cuts nothing:
    // "/a.b/doc" gives "doc.pdf", and "/a.b/doc.v2.ps" gives "doc.v2.pdf".
    QString Name = Input.mid(Input.lastIndexOf(kDelimiter) + 1);
    const qsizetype Dot = Name.lastIndexOf(u'.');
    if (Dot >= 0)
        Name.truncate(Dot);
    Name += QStringLiteral(".pdf");

    // Input is absolute and so holds a "/"; the part up to and including the last one is its
    // folder.
    QString Dir =
        DestDir.isEmpty() ? Input.left(Input.lastIndexOf(kDelimiter) + 1) : absoluteFrom(DestDir);
    return withDelimiter(Dir) + Name;
}

QString KeyLengthFor(int Index) {
    switch (Index) {
    case 0:
        return QStringLiteral("40");
    case 2:
        return QLatin1String(Aes256KeyLength);
    default:
        return QStringLiteral("128");
    }
}

// The reverse of KeyLengthFor; an unknown length gives 1, just as an unknown index gives "128"
// there.
int KeyLengthIndex(const QString& KeyLength) {
    if (KeyLength == QLatin1String("40"))
        return 0;
    return KeyLength == QLatin1String(Aes256KeyLength) ? 2 : 1;
}

// NoLimit wins over a password that is set.
bool HasSecurity(const TGsJob& Job) {
    return !Job.NoLimit && HasSecret(Job.Password);
}

QString EscapeOutputName(const QString& Path) {
    QString Escaped = Path;
    Escaped.replace(u'%', QStringLiteral("%%"));
    return Escaped;
}

QStringList GsFixedSwitches(const TGsJob& Job) {
    // A name that is no paper size of the list never reaches Ghostscript.
    const QString Paper = PaperSizeNamed(Job.Options.Paper);
    // An unknown or empty paper name falls back to a4 as a mere default; without the fixed media
    // switches below, a document can still choose its own size.
    QStringList Args{QStringLiteral("-q"),
                     QStringLiteral("-dNOPAUSE"),
                     QStringLiteral("-P-"),
                     QStringLiteral("-I") + GsWorkDir(Job.GsDir) + QStringLiteral("/lib"),
                     QStringLiteral("-sDEVICE#pdfwrite"),
                     QStringLiteral("-sPAPERSIZE#") +
                         (Paper.isEmpty() ? QStringLiteral("a4") : Paper),
                     QStringLiteral("-dCompatibilityLevel#1.4"),
                     QStringLiteral("-dPDFSETTINGS#/") + Job.Profile};
    // Fixed media: a page that asks for another size is scaled onto this one
    // (PSFitPage; PDFFitPage is for PDF input only and cuts PostScript pages
    // off).
    if (!Paper.isEmpty())
        Args << QStringLiteral("-dFIXEDMEDIA") << QStringLiteral("-dPSFitPage");
    // Shared by the removal and the addition below, so that a grey PDF/A job ends up with the Gray
    // strategy alone.
    const QLatin1String Strategy("-sColorConversionStrategy=");
    if (Job.Options.PdfA) {
        QStringList PdfA = PdfASwitches(Job.Options.SrgbProfile);
        // Grey replaces PDF/A's RGB: PDF/A allows DeviceGray beside its RGB
        // output intent.
        if (Job.Options.Gray)
            PdfA.removeIf([&](const QString& Switch) { return Switch.startsWith(Strategy); });
        Args << PdfA;
    }
    if (Job.Options.Gray)
        Args << Strategy + QStringLiteral("Gray")
             << QStringLiteral("-dProcessColorModel=/DeviceGray");
    if (Job.Options.EpsCrop)
        Args << QStringLiteral("-dEPSCrop");
    if (Job.Options.NoAutoRotate)
        Args << QStringLiteral("-dAutoRotatePages=/None");
    return Args;
}

QStringList GsArguments(const TGsJob& Job, const QString& OutputFile, const QString& ProgramFile,
                        const QString& InputFile) {
    QStringList Args = GsFixedSwitches(Job);
    // Index 1 is the place right after "-q".
    Args.insert(1, QStringLiteral("-dBATCH"));
    // Spelt with "=": Ghostscript ends a switch name at its first "=" and only
    // then looks for "#", so "-sOutputFile#/a=b/x.pdf" would name a switch
    // "OutputFile#/a".
    Args << QStringLiteral("-sOutputFile=") + EscapeOutputName(OutputFile);
    // Ghostscript runs its file arguments in order, so the prologue must stand before the input to
    // take effect on it.
    if (Job.Options.PdfA || Job.Options.EpsCrop)
        Args << ProgramFile;
    // The input must stay the last entry: ConvertFile inserts the identifiers, and a prologue that
    // holds only document information, just before it.
    Args << (InputFile.isEmpty() ? InputPath(Job.PsFile) : InputFile);
    return Args;
}
