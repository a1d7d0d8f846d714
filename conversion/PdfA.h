#pragma once
// What an archival PDF (PDF/A-2b) needs from Ghostscript: its switches, the
// sRGB profile of the Ghostscript installation, and the definition program
// that embeds that profile as the output intent.
//
// Ghostscript's own sample definition opens its profile by a relative name
// and, under -dSAFER, cannot read it: the PDF then claims PDF/A without an
// output intent and Ghostscript still ends with 0. So the program writes its
// own definition with the profile's absolute path (a file it is permitted to
// read, never -dNOSAFER), into the conversion's private folder, and a profile
// that cannot be opened makes Ghostscript fail instead of going on without it.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// The sRGB profile of the Ghostscript in GsDir: its iccprofiles folder (below
// GsDir itself, or below share/ghostscript/<version>, the newest version
// first), else Debian's share/color/icc/ghostscript. The path comes back with
// its links resolved. False with Error set (German) when there is none, or
// when its path holds characters Ghostscript's list of readable files would
// take as a pattern ("*", "?", "\") and so permit more than the profile.
bool FindSrgbProfile(const QString& GsDir, QString& Profile, QString& Error);

// The switches of a PDF/A-2b run that reads the profile at Profile: PDF/A
// level 2, a feature PDF/A forbids aborting the file (policy 2) instead of
// being left out silently, colours converted to RGB, and the permission to
// read the profile.
QStringList PdfASwitches(const QString& Profile);

// Bytes as a PostScript literal string, parentheses included: backslash and
// parentheses escaped, every byte outside printable ASCII as \ooo.
QByteArray PostScriptString(QByteArrayView Bytes);

// The definition program for the profile at Profile: the profile as an ICC
// stream of three components, an output intent (GTS_PDFA1) with it as its
// destination profile, and that intent in the catalogue.
QByteArray PdfADefinition(const QString& Profile);

// The message for a PDF/A job with a password: PDF/A forbids encryption.
QString PdfAEncryptionText();
