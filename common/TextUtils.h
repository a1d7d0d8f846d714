#pragma once
// Text and path helpers shared by the conversion run, the Ghostscript call,
// the settings file and the directory dialog. All but GetSpecialFolderPath are
// pure functions of their arguments and never touch the file system.
//
// Paths use PathDelimiter ("/") only. A name is absolute when it begins with
// the delimiter; ":" is an ordinary file-name character.
#include <QByteArray>
#include <QChar>
#include <QString>

inline constexpr QChar PathDelimiter = u'/';

// Shell folder identifiers understood by GetSpecialFolderPath.
inline constexpr int CSIDL_DESKTOP = 0;           // the desktop folder
inline constexpr int CSIDL_PERSONAL = 5;          // the user's documents folder
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16; // the desktop folder
inline constexpr int CSIDL_DRIVES = 17;           // "Computer": the file-system root
inline constexpr int CSIDL_NETWORK = 18;          // where the desktop mounts network shares
inline constexpr int CSIDL_APPDATA = 26;          // the per-user configuration folder

// Decodes a single-byte code page (850 for console output, 1252 for the
// system 8-bit code page, ...) through iconv. Every byte becomes exactly one
// UTF-16 character; a byte the code page leaves undefined becomes U+FFFD. A
// code page iconv does not know decodes as ISO 8859-1, so nothing is lost.
QString ConvertFromCodePage(const QByteArray& Data, int CodePage);

// Returns the text before the first Separator and removes it and the
// separator from Text. Nothing is trimmed; without a separator the whole text
// is the token and Text becomes empty.
QString TakeFirstToken(QString& Text, QChar Separator);

// Encloses Text in double quotes (doubling inner quotes) when it contains one
// of Chars, or always when Chars is empty. Empty text stays empty.
QString QuoteWhenContains(const QString& Text, const QString& Chars);

// The path of a shell folder (CSIDL_* above) without a trailing delimiter, or
// empty text when the folder cannot be found. The documents folder counts as
// found only when it exists; the configuration folder is returned even when
// it has not been created yet, since the settings writer creates it.
QString GetSpecialFolderPath(int FolderId);

// Removes the last extension of the last path component ("a/b.c.ps" ->
// "a/b.c"); a dot in a folder name does not count.
QString StripFileExtension(const QString& Path);

// Joins a folder and a name. Ext (with or without its leading dot) is added
// only when Name holds no dot at all. An absolute Name or an empty Dir gives
// Name alone.
QString JoinPath(const QString& Dir, const QString& Name, const QString& Ext = QString());

// Shortens Path for display to at most MaxLen characters by replacing the
// last folder names with "..." while the first folder and the file name stay;
// when that cannot be done, "..." and the last MaxLen - 2 characters.
// Paths shorter than MaxLen come back unchanged.
QString ShortenPath(const QString& Path, int MaxLen);

// False for "." and ".." and for names that begin with one of
// ExcludedFirstChars; true otherwise.
bool IsRealEntry(const QString& Name, const QString& ExcludedFirstChars = QString());
