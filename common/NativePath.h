#pragma once
// File names as the system stores them are bytes, not text: a name that is
// not valid UTF-8 must still reach the file it names. Paths travel through
// the program as QString, holding every byte that is not part of a valid
// UTF-8 sequence as one of the code points U+DC80..U+DCFF (a lone low
// surrogate, which no valid UTF-8 decodes to), so that decoding and encoding
// give back the very bytes read from the folder. QFile::encodeName and
// decodeName replace such bytes and must not be used on the conversion path.
#include <QByteArray>
#include <QString>

// The name's bytes as text, losslessly.
QString DecodePath(const QByteArray& Native);

// The bytes of a path that DecodePath produced (or any text: valid
// characters become UTF-8).
QByteArray EncodePath(const QString& Path);

// True when the path holds a byte that is not valid UTF-8.
bool HasUndecodableBytes(const QString& Path);

// The path as it is shown to the user on one line: every byte that is not
// valid UTF-8 as \xNN, a line break as \n, a carriage return as \r, a tab as
// \t, any other control character as \xNN (a C1 control, U+0080..U+009F, as
// \u00NN). Everything else unchanged.
QString ShowablePath(const QString& Path);

// Text from outside (Ghostscript's output, messages that carry it) as it may
// reach a terminal: as ShowablePath, but line breaks and tabs stay, so that
// no escape sequence, carriage return or backspace can act on the terminal.
QString ShowableText(const QString& Text);
