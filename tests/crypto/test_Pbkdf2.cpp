#include "crypto/CryptoTestUtil.h"
#include "crypto/Pbkdf2.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

namespace {

std::string Derive(const Bytes& pwd, const Bytes& salt, unsigned iterations, size_t len) {
    Bytes out(len);
    DeriveKey(pwd.data(), pwd.size(), salt.data(), salt.size(), iterations, out.data(), len);
    return ToHex(out);
}

} // namespace

TEST(Pbkdf2, Rfc6070) {
    struct Case {
        std::string pwd;
        std::string salt;
        unsigned iterations;
        const char* dk;
    };
    // The 16777216-iteration vector runs the same code as the 4096 one for
    // several seconds; it is left out to keep the suite quick.
    const Case cases[] = {
        {"password", "salt", 1, "0c60c80f961f0e71f3a9b524af6012062fe037a6"},
        {"password", "salt", 2, "ea6c014dc72d6f8ccd1ed92ace1d41f0d8de8957"},
        {"password", "salt", 4096, "4b007901b765489abead49d926f721d065a429c1"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096,
         "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Derive(FromText(c.pwd), FromText(c.salt), c.iterations, strlen(c.dk) / 2), c.dk)
            << c.pwd << " " << c.iterations;
}

TEST(Pbkdf2, KeyModeLengthsMatchOpenSsl) {
    // The three key modes derive 34, 50 and 66 bytes from 8-, 12- and 16-byte
    // salts; passwords up to 128 bytes include ones hashed down as HMAC keys.
    TestRandom rnd(2898);
    const size_t lens[][2] = {{34, 8}, {50, 12}, {66, 16}};
    for (const auto& ls : lens) {
        for (int i = 0; i < 8; ++i) {
            const Bytes pwd = rnd.bytes(i == 0 ? 0 : i == 1 ? 128 : rnd.below(129));
            const Bytes salt = rnd.bytes(ls[1]);
            Bytes ref(ls[0]);
            PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(pwd.data()),
                                   static_cast<int>(pwd.size()), salt.data(),
                                   static_cast<int>(salt.size()), 1000,
                                   static_cast<int>(ref.size()), ref.data());
            ASSERT_EQ(Derive(pwd, salt, 1000, ls[0]), ToHex(ref)) << "pwd " << pwd.size();
        }
    }
}

TEST(Pbkdf2, OutputLengthsAroundBlockSize) {
    // A shorter request is a prefix of a longer one; truncation happens only in the last block.
    const Bytes pwd = FromText("pwd"), salt = FromText("NaCl");
    const std::string full = Derive(pwd, salt, 3, 61);
    for (size_t len : {1u, 19u, 20u, 21u, 40u, 41u})
        EXPECT_EQ(Derive(pwd, salt, 3, len), full.substr(0, 2 * len)) << len;
}
