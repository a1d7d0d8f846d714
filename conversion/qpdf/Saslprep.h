#pragma once
// SASLprep (RFC 4013) of an AES-256 password: readers prepare the typed
// password so before they derive its revision 6 hashes, so that a composed
// and a decomposed "ä" (and other spellings of one text) give the same bytes.
#include "common/Secret.h"

// The prepared password (UTF-8, from Password's UTF-8) into Out. False when
// the password holds a character SASLprep prohibits.
bool SaslPrep(const TSecret& Password, TSecret& Out);
