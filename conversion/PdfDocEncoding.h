#pragma once
// PDFDocEncoding, the one-byte text encoding of PDF. Readers turn a typed
// password into it for the RC4 security handler (revisions 2 to 4), so the
// password of a 40 or 128 bit PDF has to be made from these bytes, not from
// the UTF-8 of the text.
#include "common/Secret.h"

#include <QByteArray>
#include <QString>

#include <optional>

// The byte for one character, or nothing when the encoding has no byte for it
// (0x7F, 0x9F and 0xAD are undefined, and so are the control characters other
// than tab, line feed and carriage return).
std::optional<char> PdfDocByte(char32_t Code);

// The text, composed (NFC), in PDFDocEncoding; nothing when a character (or broken UTF-16) has
// no byte. Secret when Text is: the caller wipes the result.
std::optional<QByteArray> EncodePdfDoc(const QString& Text);

// A password's text (UTF-8) as EncodePdfDoc makes it, its bytes kept secret.
std::optional<TSecret> EncodePdfDoc(const TSecret& Password);

// The reason a password cannot protect a PDF with RC4 (German, for the user),
// or an empty text when it can.
QString Rc4PasswordError(const TSecret& Password);
