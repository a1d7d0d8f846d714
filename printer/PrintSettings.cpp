/*
 * Builds the settings of one print run from the user's INI file and the job's own choices.
 * ReadPrintSettings first asks fileUsable whether the file can be taken, then fills the whole
 * TPrintSettings, and only then runs the checks that may still refuse the job. A false return can
 * therefore leave Settings filled in, so the caller must go by the return value and Error alone.
 */
#include "printer/PrintSettings.h"

#include "conversion/ConversionRun.h"
#include "conversion/PdfCrypt.h"
#include "settings/IniFile.h"
#include "settings/SettingsSchema.h"

namespace {

// As the window's check boxes take them: "nur Einfachausdruck" clears "kein Drucken".
TRestrictions restrictionsOf(int Bits) {
    TRestrictions R;
    R.LowPrint = Bits & pbLowPrint;
    R.NoPrint = (Bits & pbNoPrint) && !R.LowPrint;
    R.NoExtract = Bits & pbNoExtract;
    R.NoEdit = Bits & pbNoEdit;
    R.NoFill = Bits & pbNoFill;
    return R;
}

// A missing file passes like one that was read; only a file that exists but cannot be taken stops
// the job. Error is left alone on success.
bool fileUsable(const TIniFile& Ini, QString& Error) {
    switch (Ini.State()) {
    case TIniFile::TState::Unreadable:
        Error = QStringLiteral("Die Einstellungsdatei %1 ist nicht lesbar.").arg(Ini.FileName());
        return false;
    case TIniFile::TState::Unusable:
        Error = QStringLiteral("Die Einstellungsdatei %1 ist keine gewöhnliche Datei oder größer "
                               "als %2 Bytes.")
                    .arg(Ini.FileName())
                    .arg(TIniFile::MaxFileSize);
        return false;
    case TIniFile::TState::Missing:
    case TIniFile::TState::Read:
        break;
    }
    return true;
}

} // namespace

// Home goes in front as it is, without a slash at its end: "/home/u" gives
// "/home/u/.config/velmora.ini".
QString PrintSettingsFile(const QString& Home) {
    return Home + QStringLiteral("/.config/velmora.ini");
}

bool ReadPrintSettings(const QString& SettingsFile, const QString& Home, const TJobChoices& Choices,
                       TPrintSettings& Settings, QString& Error) {
    const TIniFile Ini(SettingsFile);
    if (!fileUsable(Ini, Error))
        return false;
    const TConfigSection Config = TConfigSection::Read(Ini);
    Settings.PdfDir = TPrinterSection::Read(Ini, Home).PdfDir;

    TRunSettings& S = Settings.Run;
    S.GsDir = RunGsDir(Config.GsDir);
    // A choice made in the job wins; without one the value of the settings file stands. PdfA below
    // follows the same rule.
    S.Profile = PdfProfileFor(Choices.ProfileIndex.value_or(Config.ProfileIndex));
    S.KeyLength = KeyLengthFor(Config.KeyLengthIndex);
    TSecret Password;
    const bool PasswordRead = DecryptStoredPassword(Config.Password, Password);
    // Must be asked before the next line moves the password away.
    const bool HasPassword = !Password.IsEmpty();
    S.Password = ShareSecret(std::move(Password));
    // Bits outside the mask are dropped, so that Bits == 0 really means that no known restriction
    // is set.
    const int Bits = Config.Permissions & PermissionBitsMask;
    S.Permissions = PermissionValue(restrictionsOf(Bits));
    S.Encrypt = Bits & pbEncrypt;
    // 0 stands for "keine Einschränkungen": no security even with a password.
    S.NoLimit = Bits == 0 || !HasPassword;
    // Seconds become milliseconds and, below, MiB become bytes (512 gives 536870912). Both are
    // widened to 64 bits before the arithmetic.
    S.TimeLimitMs = qint64(Config.Timeout.Value) * 1000;
    S.MemoryBudget = qint64(Config.MemoryPerFile.Value) << 20;
    S.PdfOptions.PdfA = Choices.PdfA.value_or(Config.PdfA.Value);
    S.PdfOptions.EpsCrop = Config.EpsCrop.Value;
    S.PdfOptions.NoAutoRotate = !Config.AutoRotate.Value;
    S.PdfOptions.Gray = Config.Gray.Value;
    S.PdfOptions.Linearize = Config.Linearize.Value;
    // An unknown paper name reads as none: the pages keep their size.
    S.PdfOptions.Paper = Config.Paper.Value;
    S.Jobs = 1;
    // One file: a resident Ghostscript would not pay for its start.
    S.Engine = TGsEngineKind::Process;

    // With damaged Permissions, Bits says nothing about what the user wanted. A stored password,
    // even one that did not decrypt, is then sign enough that protection was meant.
    if (Config.PermissionsDamaged && (HasPassword || !Config.Password.isEmpty())) {
        Error = QStringLiteral("Die Einschränkungen in der Einstellungsdatei %1 (Permissions) "
                               "sind keine Zahl; der Auftrag wird nicht ohne den gewählten Schutz "
                               "gedruckt.")
                    .arg(SettingsFile);
        return false;
    }
    // With Bits == 0 the password would not be used, so failing to decrypt it does not matter.
    if (!PasswordRead && Bits != 0) {
        Error = QStringLiteral("Das Passwort in der Einstellungsdatei %1 ist nicht lesbar; der "
                               "Auftrag wird nicht ohne den gewählten Schutz gedruckt.")
                    .arg(SettingsFile);
        return false;
    }
    // NoLimit is false only with both a password and a restriction, which is the case that
    // encrypts.
    if (S.PdfOptions.PdfA && !S.NoLimit) {
        Error = QStringLiteral("PDF/A verbietet eine Verschlüsselung, die Einstellungen verlangen "
                               "aber ein Passwort; der Auftrag wird nicht gedruckt.");
        return false;
    }
    const QString PasswordProblem = SecurityPasswordError(S.JobFor(QString()));
    if (!PasswordProblem.isEmpty()) {
        Error = PasswordProblem;
        return false;
    }
    return true;
}
