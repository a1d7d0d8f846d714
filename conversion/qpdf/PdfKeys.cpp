#include "conversion/qpdf/PdfKeys.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFCryptoProvider.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <memory>

#include <string.h>

namespace {

void wipe(std::string& Text) {
    if (!Text.empty())
        explicit_bzero(Text.data(), Text.size());
    Text.clear();
}

const unsigned char* bytesOf(const std::string& Text) {
    return reinterpret_cast<const unsigned char*>(Text.data());
}

std::string randomBytes(size_t Count) {
    std::string Bytes(Count, '\0');
    QUtil::initializeWithRandomBytes(reinterpret_cast<unsigned char*>(Bytes.data()), Count);
    return Bytes;
}

// libqpdf's cipher and hash primitives (its crypto provider), which it uses
// for the same algorithms when it opens a PDF.
class TCrypto {
public:
    TCrypto() : FImpl(QPDFCryptoProvider::getImpl()) {}

    std::string Sha2(int Bits, const std::string& Data) {
        FImpl->SHA2_init(Bits);
        FImpl->SHA2_update(bytesOf(Data), Data.size());
        FImpl->SHA2_finalize();
        return FImpl->SHA2_digest();
    }

    // Data (whole blocks) encrypted with AES in CBC mode from Iv (zeros when
    // null), without padding, into Out, which is reserved by the caller.
    void AesCbc(const unsigned char* Key, size_t KeyLength, const unsigned char* Iv,
                const std::string& Data, std::string& Out) {
        constexpr size_t Block = QPDFCryptoImpl::rijndael_buf_size;
        unsigned char Chain[Block] = {};
        if (Iv)
            memcpy(Chain, Iv, Block);
        Out.resize(Data.size());
        FImpl->rijndael_init(true, Key, KeyLength, true, Chain);
        // A provider may change the block it is given: each goes through a copy.
        unsigned char In[Block];
        for (size_t At = 0; At + Block <= Data.size(); At += Block) {
            memcpy(In, Data.data() + At, Block);
            FImpl->rijndael_process(In, reinterpret_cast<unsigned char*>(Out.data()) + At);
        }
        FImpl->rijndael_finalize();
        explicit_bzero(In, sizeof In);
        explicit_bzero(Chain, sizeof Chain);
    }

    std::string Aes256(const std::string& Key, const std::string& Data) {
        std::string Out;
        Out.reserve(Data.size());
        AesCbc(bytesOf(Key), Key.size(), nullptr, Data, Out);
        return Out;
    }

private:
    std::shared_ptr<QPDFCryptoImpl> FImpl;
};

} // namespace

void MakeRc4Keys(const TSecret& User, const TSecret& Owner, int KeyBytes, int32_t P,
                 TPdfKeys& Keys) {
    Keys.Wipe();
    Keys.Id1 = randomBytes(16);
    QPDF::compute_encryption_O_U(User.CStr(), Owner.CStr(), 2, 3, KeyBytes, P, true, Keys.Id1,
                                 Keys.O, Keys.U);
    const QPDF::EncryptionData Data(2, 3, KeyBytes, P, Keys.O, Keys.U, "", "", "", Keys.Id1, true);
    // libqpdf takes the password as a std::string here, made in place and wiped.
    std::string UserBytes;
    UserBytes.reserve(User.Size());
    UserBytes.assign(User.View());
    Keys.Key = QPDF::compute_encryption_key(UserBytes, Data);
    wipe(UserBytes);
}

std::string Hash2B(std::string_view Password, const std::string& Salt,
                   const std::string& UserData) {
    TCrypto Crypto;
    const size_t PasswordBytes = std::min<size_t>(Password.size(), 127);
    std::string Input;
    Input.reserve(PasswordBytes + Salt.size() + UserData.size());
    Input.append(Password.substr(0, PasswordBytes)).append(Salt).append(UserData);
    std::string K = Crypto.Sha2(256, Input);
    wipe(Input);
    // Reserved once for the longest round (K of 64 bytes), so that no
    // buffer with the password is given back unwiped while they grow.
    const size_t Longest = 64 * (PasswordBytes + 64 + UserData.size());
    std::string K1, E;
    K1.reserve(Longest);
    E.reserve(Longest);
    for (int Round = 1;; ++Round) {
        K1.clear();
        for (int Copy = 0; Copy < 64; ++Copy)
            K1.append(Password.substr(0, PasswordBytes)).append(K).append(UserData);
        Crypto.AesCbc(bytesOf(K), 16, bytesOf(K) + 16, K1, E);
        // The first 16 bytes of E as a number, modulo 3: as 256 is 1
        // modulo 3, the sum of the bytes has the same remainder.
        unsigned Sum = 0;
        for (size_t I = 0; I < 16; ++I)
            Sum += static_cast<unsigned char>(E[I]);
        std::string Next = Crypto.Sha2(Sum % 3 == 0 ? 256 : Sum % 3 == 1 ? 384 : 512, E);
        wipe(K);
        K = std::move(Next);
        if (Round >= 64 && static_cast<unsigned char>(E.back()) <= unsigned(Round - 32))
            break;
    }
    wipe(K1);
    wipe(E);
    std::string Hash = K.substr(0, 32);
    wipe(K);
    return Hash;
}

void TAes256Hashes::Derive(const TSecret& User, const TSecret& Owner) {
    Wipe();
    const std::string Salts = randomBytes(32);
    const std::string UserValidation = Salts.substr(0, 8), UserKeySalt = Salts.substr(8, 8);
    const std::string OwnerValidation = Salts.substr(16, 8), OwnerKeySalt = Salts.substr(24, 8);
    FU = Hash2B(User.View(), UserValidation, std::string()) + UserValidation + UserKeySalt;
    FUserKey = Hash2B(User.View(), UserKeySalt, std::string());
    FO = Hash2B(Owner.View(), OwnerValidation, FU) + OwnerValidation + OwnerKeySalt;
    FOwnerKey = Hash2B(Owner.View(), OwnerKeySalt, FU);
    FUser = User.Clone();
    FOwner = Owner.Clone();
}

bool TAes256Hashes::DerivedFor(const TSecret& User, const TSecret& Owner) const {
    return !FUserKey.empty() && FUser.View() == User.View() && FOwner.View() == Owner.View();
}

void TAes256Hashes::Wipe() {
    FUser.Clear();
    FOwner.Clear();
    for (std::string* Secret : {&FUserKey, &FOwnerKey})
        wipe(*Secret);
    FU.clear();
    FO.clear();
}

void TAes256Hashes::MakeKeys(int32_t P, TPdfKeys& Keys) const {
    Keys.Wipe();
    TCrypto Crypto;
    Keys.Key = randomBytes(32);
    Keys.Id1 = randomBytes(16);
    Keys.U = FU;
    Keys.O = FO;
    Keys.UE = Crypto.Aes256(FUserKey, Keys.Key);
    Keys.OE = Crypto.Aes256(FOwnerKey, Keys.Key);
    // The permission value, the bytes the standard asks for, and 4 random ones.
    std::string Perms = "    \xff\xff\xff\xffTadb" + randomBytes(4);
    for (int I = 0; I < 4; ++I)
        Perms[size_t(I)] = char((uint32_t(P) >> (8 * I)) & 0xff);
    Keys.Perms = Crypto.Aes256(Keys.Key, Perms);
}
