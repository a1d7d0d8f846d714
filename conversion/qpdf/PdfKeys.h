#pragma once
// The file key, /ID and password entries of the standard security handler
// for one PDF, made fresh for every PDF: RC4 (revision 3, 40 or 128 bit)
// and AES-256 (revision 6). PdfCrypt hands them to libqpdf's writer.
//
// Every PDF gets a random /ID and a file key of its own. With RC4 the file
// key is derived from the user password and the first word of /ID, so the
// /ID makes it new; with AES-256 it is random and stored encrypted under
// keys derived from the passwords (/UE, /OE). Deriving those keys is
// costly by design (algorithm 2.B of the PDF 2.0 standard security handler)
// and depends only on the passwords and their salts, so TAes256Hashes keeps
// them for the PDFs of one run with the same passwords, each of which still
// gets a file key, /UE, /OE, /Perms and /ID of its own.
//
// Passwords are bytes as the handler takes them: PDFDocEncoding for RC4,
// SASLprep'd UTF-8 for AES-256. Everything secret is wiped when it goes.
#include "common/Secret.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include <string.h>

// TPdfKeys itself needs nothing of libqpdf: the program holds it where
// libqpdf is a module it loads (see QpdfModule.h).
struct TPdfKeys {
    std::string Key;                 // the file key (secret)
    std::string Id1;                 // the first word of /ID, 16 random bytes
    std::string O, U, OE, UE, Perms; // OE, UE and Perms for AES-256 only

    TPdfKeys() = default;
    ~TPdfKeys() { Wipe(); }
    TPdfKeys(const TPdfKeys&) = delete;
    TPdfKeys& operator=(const TPdfKeys&) = delete;
    void Wipe() {
        if (!Key.empty())
            explicit_bzero(Key.data(), Key.size());
        Key.clear();
        for (std::string* Entry : {&Id1, &O, &U, &OE, &UE, &Perms})
            Entry->clear();
    }
};

// Revision 3 with KeyBytes (5 or 16) of key: a random /ID, /O from both
// passwords, /U and the file key from the user password and that /ID.
void MakeRc4Keys(const TSecret& User, const TSecret& Owner, int KeyBytes, int32_t P,
                 TPdfKeys& Keys);

// Algorithm 2.B: the revision 6 hash of Password (cut to 127 bytes) with
// Salt and UserData (the 48 bytes of /U for the owner's hashes, else empty).
// Secret when Password is.
std::string Hash2B(std::string_view Password, const std::string& Salt, const std::string& UserData);

// The password hashes of revision 6 for one pair of passwords, with random
// salts: /U and /O, and the keys that encrypt the file key for each password.
class TAes256Hashes {
public:
    TAes256Hashes() = default;
    ~TAes256Hashes() { Wipe(); }
    TAes256Hashes(const TAes256Hashes&) = delete;
    TAes256Hashes& operator=(const TAes256Hashes&) = delete;

    void Derive(const TSecret& User, const TSecret& Owner);
    // True once Derive ran for exactly these passwords (and not wiped since).
    bool DerivedFor(const TSecret& User, const TSecret& Owner) const;
    void Wipe();

    // A random file key and /ID, with /U and /O as derived and /UE, /OE and
    // /Perms (for the permission value P) for that key.
    void MakeKeys(int32_t P, TPdfKeys& Keys) const;

private:
    TSecret FUser, FOwner;           // the passwords
    std::string FU, FO;              // /U and /O: hashes and salts
    std::string FUserKey, FOwnerKey; // the keys of /UE and /OE (secret)
};
