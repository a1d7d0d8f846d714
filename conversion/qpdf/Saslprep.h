#pragma once
// SASLprep (RFC 4013) of an AES-256 password: readers prepare the typed
// password so before they derive its revision 6 hashes, so that a composed
// and a decomposed "ä" (and other spellings of one text) give the same bytes.
#include <QString>

#include <string>

// The prepared password as UTF-8 into Out (secret: the caller wipes it).
// False when the password holds a character SASLprep prohibits.
bool SaslPrep(const QString& Password, std::string& Out);
