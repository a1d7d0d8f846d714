#pragma once
// Reader of Windows shell link files (.lnk), the published binary format
// "Shell Link (.LNK) Binary File Format". A folder shortcut on a shared disk
// is such a file ("target.lnk"); the directory dialog follows it by its
// target. Only the file's own bytes are read; paths come back exactly as the
// link stores them (Windows form, backslashes).
#include <QByteArray>
#include <QString>

// Status values of ReadShellLinkEx and ParseShellLink.
constexpr int ShellLinkOk = 0;
constexpr int ShellLinkNoPath = 1;      // a valid link whose target is no file-system path
constexpr int ShellLinkNotFound = 2;    // no such file
constexpr int ShellLinkUnreadable = -1; // the file exists but cannot be read
constexpr int ShellLinkNotALink = -2;   // wrong header size or class identifier
constexpr int ShellLinkTruncated = -3;  // a structure runs past the end of the file
constexpr int ShellLinkMalformed = -4;  // sizes or offsets that contradict each other
constexpr int ShellLinkTooLarge = -5;   // far larger than any link file

// Link flag: the target is started with administrator rights.
constexpr quint32 SLDF_RUNAS_USER = 0x2000;

struct TShellLinkData {
    QString Target;
    QString Arguments;
    QString WorkDir;
    QString Description;
    bool RunAsAdmin = false;
};

// Parses the bytes of a link file. On a negative status every field of Link
// is left empty. The target prefers the network form (share name and path
// suffix) over the local base path; without link information it is taken
// from the environment-variable block, and without that it is empty
// (ShellLinkNoPath). Strings are UTF-16 or, in links written without the
// Unicode flag, Windows-1252.
int ParseShellLink(const QByteArray& Data, TShellLinkData& Link);

// Reads the link file LinkName. 2 when it does not exist (or is no file),
// 0 or 1 for a readable link, negative for a file that is not one.
int ReadShellLinkEx(const QString& LinkName, QString& Target, QString& Arguments, QString& WorkDir,
                    QString& Description, bool& RunAsAdmin);

// True when LinkName exists and reads as a link (a status that is not negative).
bool ReadShellLink(const QString& LinkName, QString& Target, QString& Arguments, QString& WorkDir,
                   QString& Description);
