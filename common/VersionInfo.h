#pragma once
// Program information: the version block that the build embeds in each
// executable, read back from the file on disk, and the one-line program
// identification composed from it.
//
// The block lives in the ELF section ".velmora.version" (see
// common/VersionInfo.cmake, which generates it). Its bytes: the magic text
// "VELMORA-VERSION-BLOCK/1" and a NUL, then pairs of NUL-terminated UTF-8
// texts, a query path and its value, ended by an empty path. The query paths
// are those of a Windows version resource:
//   \FixedFileVersion                      3.1.0.0
//   \VarFileInfo\Translation               040904E4 (language and code page)
//   \StringFileInfo\040904E4\CompanyName   ...
#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>

class QIODevice;

struct TFileVersionInfo {
    QString Company;      // "CompanyName"
    QString Description;  // "FileDescription"
    QString Version;      // "FileVersion"
    QString InternalName; // "InternalName"
    QString Copyright;    // "LegalCopyright"
    QString Comments;     // "Comments"
};

// The section's name in the executable.
inline constexpr char VersionBlockSection[] = ".velmora.version";

// The bytes of the named section of an ELF file (32 or 64 bit, either byte
// order), or nothing when Device holds no ELF image or no such section. Only
// bytes inside the device are read; sections above MaxSize are refused.
std::optional<QByteArray> ReadElfSection(QIODevice& Device, const QByteArray& Name,
                                         qint64 MaxSize = 1 << 20);

// The query paths and values of a version block, or nothing when the bytes are
// not one (wrong magic, a text without its NUL, no end mark).
std::optional<QMap<QString, QString>> ParseVersionBlock(const QByteArray& Block);

// Reads the version block of FileName into Info. False when the file has no
// readable block or the block has no translation entry; the fields are then
// empty and not to be used. A key the block lacks leaves its field empty.
bool ReadVersionInfo(const QString& FileName, TFileVersionInfo& Info);

// "<InternalName> (Vers. <FileVersion without its last dot part>)" from the
// file's block, or "<DefaultName> (Vers. <DefaultVersion>)" without one.
QString GetVersionText(const QString& FileName, const QString& DefaultName,
                       const QString& DefaultVersion);

// The second and third lines of the program's information box: the program's
// years and maker, and how to reach the maker. Fixed when the program is built.
QString ProgramMakerLine();
QString ProgramContactLine();
