#include "conversion/GsArguments.h"

#include "conversion/PdfA.h"
#include "conversion/PdfDocEncoding.h"
#include "conversion/SecretWipe.h"

#include <QDir>
#include <QFileInfo>

namespace {

constexpr QChar kDelimiter = u'/';

QString absoluteFrom(const QString& Path) {
    if (Path.isEmpty() || Path.startsWith(kDelimiter))
        return Path;
    return QDir::current().absoluteFilePath(Path);
}

QString withDelimiter(const QString& Dir) {
    return Dir.endsWith(kDelimiter) ? Dir : Dir + kDelimiter;
}

// The characters Ghostscript's argument-file parser splits at.
bool isArgFileSpace(QChar C) {
    return C == u' ' || C == u'\t' || C == u'\n' || C == u'\r' || C == u'\f' || C == u'\v';
}

} // namespace

QString PdfProfileFor(int Index) {
    if (Index < 0 || Index >= static_cast<int>(PdfProfiles.size()))
        return QStringLiteral("default");
    return PdfProfiles[static_cast<std::size_t>(Index)];
}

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

QString GsWorkDir(const QString& GsDir) { return absoluteFrom(GsDir); }

QString GsExecutable(const QString& GsDir) {
    return GsWorkDir(GsDir) + QStringLiteral("/bin/gs");
}

QString InputPath(const QString& PsFile) {
    return QDir::current().absoluteFilePath(PsFile);
}

QString OutputPath(const QString& PsFile, const QString& DestDir) {
    const QString Input = InputPath(PsFile);
    QString Name = Input.mid(Input.lastIndexOf(kDelimiter) + 1);
    const qsizetype Dot = Name.lastIndexOf(u'.');
    if (Dot >= 0)
        Name.truncate(Dot);
    Name += QStringLiteral(".pdf");

    QString Dir = DestDir.isEmpty() ? Input.left(Input.lastIndexOf(kDelimiter) + 1)
                                    : absoluteFrom(DestDir);
    return withDelimiter(Dir) + Name;
}

QString KeyLengthFor(int Index) {
    switch (Index) {
    case 0: return QStringLiteral("40");
    case 2: return QLatin1String(Aes256KeyLength);
    default: return QStringLiteral("128");
    }
}

int KeyLengthIndex(const QString& KeyLength) {
    if (KeyLength == QLatin1String("40"))
        return 0;
    return KeyLength == QLatin1String(Aes256KeyLength) ? 2 : 1;
}

bool HasSecurity(const TGsJob& Job) { return !Job.NoLimit && !Job.Password.isEmpty(); }

bool GsEncrypts(const TGsJob& Job) {
    return HasSecurity(Job) && Job.KeyLength != QLatin1String(Aes256KeyLength);
}

// Switches whose value comes from outside are spelt with "=": Ghostscript ends
// a switch name at its first "=" and only then looks for "#", so
// "-sOutputFile#/a=b/x.pdf" would name a switch "OutputFile#/a".
QStringList PasswordSwitches(const TGsJob& Job) {
    QStringList Switches;
    if (!GsEncrypts(Job))
        return Switches;
    Switches << QStringLiteral("-sOwnerPassword=") + Job.Password;
    if (Job.Encrypt)
        Switches << QStringLiteral("-sUserPassword=") + Job.Password;
    return Switches;
}

QString EscapeOutputName(const QString& Path) {
    QString Escaped = Path;
    Escaped.replace(u'%', QStringLiteral("%%"));
    return Escaped;
}

QStringList GsFixedSwitches(const TGsJob& Job) {
    // An encrypting run starts without a device: the device program makes it
    // (see DeviceProgram), so the passwords reach it as bytes.
    QStringList Args{QStringLiteral("-q"), QStringLiteral("-dNOPAUSE"), QStringLiteral("-P-"),
                     QStringLiteral("-I") + GsWorkDir(Job.GsDir) + QStringLiteral("/lib"),
                     GsEncrypts(Job) ? QStringLiteral("-dNODISPLAY")
                                     : QStringLiteral("-sDEVICE#pdfwrite"),
                     QStringLiteral("-sPAPERSIZE#a4"), QStringLiteral("-dCompatibilityLevel#1.4"),
                     QStringLiteral("-dPDFSETTINGS#/") + Job.Profile};
    if (Job.Options.PdfA)
        Args << PdfASwitches(Job.Options.SrgbProfile);
    if (Job.Options.EpsCrop)
        Args << QStringLiteral("-dEPSCrop");
    if (Job.Options.NoAutoRotate)
        Args << QStringLiteral("-dAutoRotatePages=/None");
    return Args;
}

QStringList GsArguments(const TGsJob& Job, const QString& OutputFile,
                        const QString& ProgramFile, const QString& InputFile) {
    QStringList Args = GsFixedSwitches(Job);
    Args.insert(1, QStringLiteral("-dBATCH"));
    // The output switch also permits the device program to write there.
    Args << QStringLiteral("-sOutputFile=") + EscapeOutputName(OutputFile);
    // PDF/A never goes with security (the conversion refuses it first).
    if (GsEncrypts(Job) || Job.Options.PdfA || Job.Options.EpsCrop)
        Args << ProgramFile;
    Args << (InputFile.isEmpty() ? InputPath(Job.PsFile) : InputFile);
    return Args;
}

namespace {

// Written digit by digit: QByteArray::toHex would be one more copy to wipe.
void appendHex(QByteArray& Program, const QByteArray& Bytes) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    Program += '<';
    for (const char Byte : Bytes) {
        Program += Digits[static_cast<unsigned char>(Byte) >> 4];
        Program += Digits[static_cast<unsigned char>(Byte) & 0xF];
    }
    Program += '>';
}

} // namespace

TDeviceProgram DeviceProgram(const TGsJob& Job, const QString& OutputFile) {
    TDeviceProgram Result;
    Result.Error = Rc4PasswordError(Job.Password);
    if (!Result.Error.isEmpty())
        return Result;
    std::optional<QByteArray> Password = EncodePdfDoc(Job.Password);
    const QByteArray Output = EscapeOutputName(OutputFile).toUtf8();
    QByteArray& P = Result.Content;
    // Reserved at once: a growing buffer would leave copies of the password behind.
    P.reserve(256 + 2 * Output.size() + 4 * Password->size());
    // Hex strings need no escapes, and Ghostscript takes their bytes as they are.
    // The new device gets the page size that -sPAPERSIZE gave the first one.
    P += "mark /OutputFile ";
    appendHex(P, Output);
    P += " /PageSize [595 842] /OwnerPassword ";
    appendHex(P, *Password);
    if (Job.Encrypt) {
        P += " /UserPassword ";
        appendHex(P, *Password);
    }
    P += " /EncryptionR 3 /KeyLength ";
    P += Job.KeyLength.toLatin1();
    P += " /Permissions ";
    P += QByteArray::number(Job.Permissions);
    // Never setpagedevice with passwords on an open pdfwrite device: the
    // next change of OutputFile would crash Ghostscript 10.0.
    P += " /pdfwrite finddevice putdeviceprops setdevice\n";
    WipeBytes(*Password);
    return Result;
}

TArgumentFile EncodeArgumentFile(const QStringList& Switches) {
    TArgumentFile Result;
    QString Text;
    for (const QString& Switch : Switches) {
        if (!Switch.isValidUtf16())
            Result.Error = QStringLiteral("Das Passwort enthält ungültige Unicode-Zeichen.");
        else if (Switch.contains(QChar(0)))
            Result.Error = QStringLiteral("Das Passwort darf kein Nullzeichen enthalten.");
        else if (Switch.contains(QStringLiteral("\\\n")) || Switch.contains(QStringLiteral("\\\r")))
            Result.Error = QStringLiteral(
                "Das Passwort darf keinen Rückstrich (\\) vor einem Zeilenumbruch enthalten.");
        const bool NeedsQuotes = std::any_of(Switch.begin(), Switch.end(), isArgFileSpace);
        if (Result.Error.isEmpty() && NeedsQuotes && Switch.endsWith(u'\\'))
            Result.Error = QStringLiteral("Ein Passwort mit Leerzeichen darf nicht auf einen "
                                          "Rückstrich (\\) enden.");
        if (!Result.Error.isEmpty()) {
            WipeString(Text);
            return Result;
        }
        QString Escaped = Switch;
        Escaped.replace(u'"', QStringLiteral("\\\""));
        // Without quotes the line ends in a blank, so that a trailing backslash
        // is not taken as a line continuation.
        Text += NeedsQuotes ? u'"' + Escaped + QStringLiteral("\"\n") : Escaped + QStringLiteral(" \n");
        WipeString(Escaped);
    }
    Result.Content = Text.toUtf8();
    WipeString(Text);
    return Result;
}
