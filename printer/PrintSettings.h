#pragma once
// What a print job is converted with: the printing user's settings file (the
// window's velmora.ini in ~/.config, read through the settings schema and
// never written), with the job's own choices (JobOptions.h) over it.
#include "conversion/RunPool.h"
#include "printer/JobOptions.h"

#include <QString>

struct TPrintSettings {
    TRunSettings Run; // DestDir is left to the job
    QString PdfDir;   // absolute
};

// The settings file of the user whose home is Home.
QString PrintSettingsFile(const QString& Home);

// The settings of the settings file SettingsFile for the user whose home is
// Home, with Choices over them. The rules are those of velmora-cli
// --settings: restrictions need the stored password, a password that does not
// decrypt or a Permissions value that is no number where a password would
// protect the PDF stops the job (it must not go without the protection the
// user chose), and so does PDF/A beside a password, which would encrypt it.
// False with Error set (German) then.
bool ReadPrintSettings(const QString& SettingsFile, const QString& Home, const TJobChoices& Choices,
                       TPrintSettings& Settings, QString& Error);
