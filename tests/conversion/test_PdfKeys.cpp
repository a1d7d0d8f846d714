// The keys and password entries of the standard security handler, against
// libqpdf's own derivations (which readers share) and OpenSSL: the hashes of
// revision 6 (algorithm 2.B), the file key that /UE and /OE carry for each
// password, /Perms, and a new file key and /ID for every PDF.
#include "conversion/qpdf/PdfKeys.h"

#include <gtest/gtest.h>

// Only the current interface of libqpdf's pointers, as the conversion core uses.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QUtil.hh>

#include <openssl/evp.h>

#include <set>
#include <string>

namespace {

// One block encrypted or decrypted with AES-256 in ECB mode.
std::string aes256Block(const std::string& Key, const std::string& Block, bool Encrypt) {
    EVP_CIPHER_CTX* Ctx = EVP_CIPHER_CTX_new();
    unsigned char Out[32];
    int Length = 0;
    EVP_CipherInit_ex(Ctx, EVP_aes_256_ecb(), nullptr,
                      reinterpret_cast<const unsigned char*>(Key.data()), nullptr, Encrypt);
    EVP_CIPHER_CTX_set_padding(Ctx, 0);
    EVP_CipherUpdate(Ctx, Out, &Length, reinterpret_cast<const unsigned char*>(Block.data()),
                     int(Block.size()));
    EVP_CIPHER_CTX_free(Ctx);
    return std::string(reinterpret_cast<char*>(Out), size_t(Length));
}

// Passwords as the handler takes them: empty, short, UTF-8, and longer than
// the 127 bytes revision 6 uses.
const std::string Passwords[] = {"", "Geheim",
                                 "M\xC3\xA4"
                                 "dchen \xE2\x82\xAC 7",
                                 std::string(200, 'x') + "Ende"};

TEST(PdfKeys, Hash2BGivesTheEntriesLibqpdfWrites) {
    for (const std::string& Password : Passwords) {
        SCOPED_TRACE(Password.substr(0, 20));
        // Only the first 127 bytes count. libqpdf's writer takes the whole
        // password (which neither it nor any reader opens again), its
        // reader the first 127 bytes, so the writer gets them cut here.
        const std::string Cut = Password.substr(0, 127);
        std::string Key, O, U, OE, UE, Perms;
        QPDF::compute_encryption_parameters_V5(Cut.c_str(), Cut.c_str(), 5, 6, 32, -4, true, "",
                                               Key, O, U, OE, UE, Perms);
        ASSERT_EQ(U.size(), 48u);
        ASSERT_EQ(O.size(), 48u);
        // Hash, then validation salt and key salt.
        EXPECT_EQ(QUtil::hex_encode(Hash2B(Password, U.substr(32, 8), "")),
                  QUtil::hex_encode(U.substr(0, 32)));
        EXPECT_EQ(QUtil::hex_encode(Hash2B(Password, O.substr(32, 8), U)),
                  QUtil::hex_encode(O.substr(0, 32)));
    }
}

// libqpdf recovers each PDF's file key from its entries with either password,
// /Perms holds the permission value under that key, and no two PDFs share a
// file key or /ID, while the costly hashes (/U, /O) are derived once.
TEST(PdfKeys, EveryPdfGetsItsOwnFileKeyAndId) {
    const int32_t P = -1852; // 0xfffff8c4
    for (const auto& [User, Owner] : {std::pair<std::string, std::string>{"", "Besitzer 7"},
                                      {"Geheim \xC3\xA4", "Geheim \xC3\xA4"}}) {
        SCOPED_TRACE(User);
        TAes256Hashes Hashes;
        EXPECT_FALSE(Hashes.DerivedFor(TSecret(User), TSecret(Owner)));
        Hashes.Derive(TSecret(User), TSecret(Owner));
        EXPECT_TRUE(Hashes.DerivedFor(TSecret(User), TSecret(Owner)));
        EXPECT_FALSE(Hashes.DerivedFor(TSecret(User), TSecret(Owner + "x")));
        std::set<std::string> FileKeys, Ids, UEs;
        std::string FirstU, FirstO;
        for (int Pdf = 0; Pdf < 3; ++Pdf) {
            TPdfKeys Keys;
            Hashes.MakeKeys(P, Keys);
            ASSERT_EQ(Keys.Key.size(), 32u);
            ASSERT_EQ(Keys.Id1.size(), 16u);
            const QPDF::EncryptionData Data(5, 6, 32, P, Keys.O, Keys.U, Keys.OE, Keys.UE,
                                            Keys.Perms, Keys.Id1, true);
            EXPECT_EQ(QPDF::compute_encryption_key(Owner, Data), Keys.Key);
            EXPECT_EQ(QPDF::compute_encryption_key(User, Data), Keys.Key);
            const std::string Clear = aes256Block(Keys.Key, Keys.Perms, false);
            EXPECT_EQ(QUtil::hex_encode(Clear.substr(0, 12)), "c4f8ffffffffffff54616462");
            if (Pdf == 0) {
                FirstU = Keys.U;
                FirstO = Keys.O;
            }
            EXPECT_EQ(Keys.U, FirstU);
            EXPECT_EQ(Keys.O, FirstO);
            FileKeys.insert(Keys.Key);
            Ids.insert(Keys.Id1);
            UEs.insert(Keys.UE);
        }
        EXPECT_EQ(FileKeys.size(), 3u);
        EXPECT_EQ(Ids.size(), 3u);
        EXPECT_EQ(UEs.size(), 3u);
        Hashes.Wipe();
        EXPECT_FALSE(Hashes.DerivedFor(TSecret(User), TSecret(Owner)));
    }
    // RC4: the file key follows the /ID, which is new for every PDF.
    for (int KeyBytes : {5, 16}) {
        SCOPED_TRACE(KeyBytes);
        std::set<std::string> FileKeys, Ids, Os;
        for (int Pdf = 0; Pdf < 3; ++Pdf) {
            TPdfKeys Keys;
            MakeRc4Keys(TSecret(), TSecret("Geheim"), KeyBytes, P, Keys);
            ASSERT_EQ(Keys.Key.size(), size_t(KeyBytes));
            const QPDF::EncryptionData Data(2, 3, KeyBytes, P, Keys.O, Keys.U, "", "", "", Keys.Id1,
                                            true);
            EXPECT_EQ(QPDF::compute_encryption_key("", Data), Keys.Key);
            FileKeys.insert(Keys.Key);
            Ids.insert(Keys.Id1);
            Os.insert(Keys.O);
        }
        EXPECT_EQ(FileKeys.size(), 3u);
        EXPECT_EQ(Ids.size(), 3u);
        EXPECT_EQ(Os.size(), 1u); // /O follows from the passwords alone
    }
}

} // namespace
