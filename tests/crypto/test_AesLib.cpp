// The encrypted container: interoperability with 7-Zip's AES ZIP entries in both directions,
// the size and mode rules, tamper detection, buffer sizes and the failure paths of streams.
#include "crypto/AesLib.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The generator's sequence is fixed by the C++ standard, so a seed gives the same data on every
// run.
std::string RandomBytes(size_t Len, uint32_t Seed) {
    std::mt19937 gen(Seed);
    std::string s(Len, '\0');
    for (auto& c : s)
        c = static_cast<char>(gen() & 0xFF);
    return s;
}

std::string Encrypt(const std::string& Pwd, int Mode, const std::string& Plain,
                    int BufSize = 4096) {
    // Mode 1 to 3 sets the key strength, and 0 leaves the choice to the password length. A failed
    // run is only noted, and the bytes written so far are returned.
    TEncryption enc(Pwd, Mode, BufSize);
    std::istringstream src(Plain);
    std::ostringstream dst;
    EXPECT_TRUE(enc.EncryptStream(src, dst, false));
    return dst.str();
}

// Decrypts a whole container; nullopt-like: returns false through Ok.
std::string Decrypt(const std::string& Pwd, int Mode, const std::string& Container, bool& Ok,
                    int BufSize = 4096) {
    TEncryption enc(Pwd, Mode, BufSize);
    std::istringstream src(Container);
    std::ostringstream dst;
    // The length passed is that of the whole container, header and code included. The returned
    // text can hold data even when Ok is false, so callers have to check Ok as well.
    Ok = enc.DecryptStream(src, &dst, static_cast<int64_t>(Container.size()), false);
    return dst.str();
}

// One call of OnProgress. The defaulted comparison lets whole sequences of reports be compared at
// once.
struct TReport {
    TFileAction Action;
    int64_t Count;
    bool SpeedLimit;
    bool operator==(const TReport&) const = default;
};

// --- minimal ZIP handling for the 7-Zip exchange ----------------------------------------------

uint32_t Le(const std::string& s, size_t pos, int bytes) {
    // Little-endian, read from the highest byte down: 63 00 gives 99. At most 4 bytes fit. at()
    // throws on a position past the end, so a truncated archive fails the test.
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | static_cast<uint8_t>(s.at(pos + static_cast<size_t>(i)));
    return v;
}

void PutLe(std::string& s, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i)
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Bitwise CRC-32 as ZIP uses it. The factor 0 - (crc & 1) is all ones when the lowest bit is set
// and 0 otherwise, which applies the polynomial without a branch.
uint32_t Crc32(const std::string& s) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : s) {
        crc ^= static_cast<uint8_t>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& p, const std::string& data) {
    std::ofstream out(p, std::ios::binary);
    out << data;
}

struct TZipEntry {
    std::string Container; // salt, verifier, data, code
    int Strength = 0;      // 1, 2, 3 from the AES extra field
    uint32_t Method = 0;   // 99 for AES
    uint32_t Size = 0;     // uncompressed size
};

// The first entry of an archive, found through the central directory (sizes there are always
// set, even when the local header defers them to a data descriptor).
TZipEntry FirstEntry(const std::string& zip) {
    // Searched from the back, because the end record is the last one in the archive.
    const size_t eocd = zip.rfind(std::string("PK\x05\x06", 4));
    if (eocd == std::string::npos)
        throw std::runtime_error("no end record");
    const size_t cd = Le(zip, eocd + 16, 4);
    if (zip.compare(cd, 4, std::string("PK\x01\x02", 4)) != 0)
        throw std::runtime_error("no central header");
    TZipEntry e;
    e.Method = Le(zip, cd + 10, 2);
    const uint32_t compSize = Le(zip, cd + 20, 4);
    e.Size = Le(zip, cd + 24, 4);
    const size_t local = Le(zip, cd + 42, 4);
    // The lengths come from the local header, since its extra field may differ from the one in the
    // central directory. The data starts after 30 fixed bytes, the name and this extra field.
    const size_t nameLen = Le(zip, local + 26, 2);
    const size_t extraLen = Le(zip, local + 28, 2);
    const size_t extra = local + 30 + nameLen;
    // Each extra field has a 2-byte id, a 2-byte length and its data. In the AES field the
    // strength follows 4 bytes of id and length, 2 of version and 2 of vendor, hence p + 8.
    for (size_t p = extra; p + 4 <= extra + extraLen;) {
        const uint32_t id = Le(zip, p, 2);
        const uint32_t len = Le(zip, p + 2, 2);
        if (id == 0x9901)
            e.Strength = static_cast<int>(Le(zip, p + 8, 1));
        p += 4 + len;
    }
    e.Container = zip.substr(extra + extraLen, compSize);
    return e;
}

// One stored entry, AES (AE-1, so 7-Zip checks the CRC of the plaintext as well).
std::string ZipOf(const std::string& name, const std::string& plain, const std::string& container,
                  int strength) {
    std::string extra;
    PutLe(extra, 0x9901, 2);
    // Length of what follows: 2 bytes version, 2 vendor, 1 strength and 2 method make 7.
    PutLe(extra, 7, 2);
    PutLe(extra, 1, 2); // AE-1
    extra += "AE";
    PutLe(extra, static_cast<uint32_t>(strength), 1);
    PutLe(extra, 0, 2); // stored
    // These fields stand in the same order in the local and the central header. They take 26
    // bytes, which together with the 4-byte signature gives the 30 that FirstEntry skips.
    const auto common = [&](std::string& s) {
        PutLe(s, 51, 2);   // version needed
        PutLe(s, 1, 2);    // encrypted
        PutLe(s, 99, 2);   // AES
        PutLe(s, 0, 2);    // time
        PutLe(s, 0x21, 2); // 1980-01-01
        PutLe(s, Crc32(plain), 4);
        // The compressed size counts the whole container with salt, verifier and code; the next
        // field is the plaintext alone.
        PutLe(s, static_cast<uint32_t>(container.size()), 4);
        PutLe(s, static_cast<uint32_t>(plain.size()), 4);
        PutLe(s, static_cast<uint32_t>(name.size()), 2);
        PutLe(s, static_cast<uint32_t>(extra.size()), 2);
    };
    std::string zip("PK\x03\x04", 4);
    common(zip);
    zip += name + extra + container;
    // Taken before the directory is appended, as the end record needs the position where it
    // starts.
    const auto cdOffset = static_cast<uint32_t>(zip.size());
    std::string cd("PK\x01\x02", 4);
    PutLe(cd, 51, 2); // made by
    common(cd);
    PutLe(cd, 0, 2); // comment
    PutLe(cd, 0, 2); // disk
    PutLe(cd, 0, 2); // internal attributes
    PutLe(cd, 0, 4); // external attributes
    PutLe(cd, 0, 4); // local header offset
    cd += name + extra;
    zip += cd;
    zip += std::string("PK\x05\x06", 4);
    // Two disk numbers, then the entry count twice (this disk and in total), the size and offset
    // of the directory, and an empty comment.
    PutLe(zip, 0, 2);
    PutLe(zip, 0, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, 1, 2);
    PutLe(zip, static_cast<uint32_t>(cd.size()), 4);
    PutLe(zip, cdOffset, 4);
    PutLe(zip, 0, 2);
    return zip;
}

class SevenZip : public ::testing::TestWithParam<std::tuple<int, std::string>> {
protected:
    void SetUp() override {
        // The exchange with 7-Zip is the proof of the format; without it the test must fail.
        ASSERT_EQ(std::system("7z > /dev/null 2>&1"), 0) << "7z (Debian p7zip-full) is missing";
        std::string tmpl = (fs::temp_directory_path() / "aeslib-XXXXXX").string();
        // mkdtemp writes the final name into the string itself, so it needs a writable buffer. dir
        // is set only after success, and TearDown, which also runs after a failed SetUp, checks it
        // before deleting.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override {
        if (!dir.empty())
            fs::remove_all(dir);
    }
    // The command goes through a shell. Passwords stand in single quotes there, so a test password
    // must not contain one.
    int Run(const std::string& cmd) { return std::system((cmd + " > /dev/null 2>&1").c_str()); }
    fs::path dir;
};

} // namespace

// Each key strength, with a plaintext long enough for the counter to carry into its second byte
// (more than 256 blocks) and a ragged last block.
TEST_P(SevenZip, DecryptsAnEntryThatSevenZipEncrypted) {
    const auto& [mode, pwd] = GetParam();
    // 70001 bytes are 4375 full blocks of 16 and one single byte.
    const std::string plain = RandomBytes(70001, 7u + static_cast<uint32_t>(mode));
    WriteFile(dir / "plain.bin", plain);
    // Modes 1, 2 and 3 give AES128, AES192 and AES256. With -mx=0 below 7-Zip only stores the
    // file, so decrypting yields the plaintext without unpacking.
    const std::string method = "AES" + std::to_string(64 + 64 * mode);
    ASSERT_EQ(Run("cd '" + dir.string() + "' && 7z a -tzip -mx=0 -mem=" + method + " -p'" + pwd +
                  "' in.zip plain.bin"),
              0);
    const TZipEntry e = FirstEntry(ReadFile(dir / "in.zip"));
    ASSERT_EQ(e.Method, 99u);
    ASSERT_EQ(e.Strength, mode);
    // The salt has 4 * mode + 4 bytes (8, 12 or 16). The other 12 are 2 for the verifier and 10
    // for the code.
    ASSERT_EQ(e.Container.size(), plain.size() + static_cast<size_t>(4 * mode + 4 + 12));

    bool ok = false;
    EXPECT_EQ(Decrypt(pwd, mode, e.Container, ok), plain);
    EXPECT_TRUE(ok);

    // Check-only run: same verdict without a destination.
    TEncryption check(pwd, mode, 4096);
    std::istringstream src(e.Container);
    EXPECT_TRUE(check.DecryptStream(src, nullptr, static_cast<int64_t>(e.Container.size()), false));
    Decrypt(pwd + "x", mode, e.Container, ok);
    EXPECT_FALSE(ok);
}

TEST_P(SevenZip, ExtractsAContainerThatWeWrote) {
    const auto& [mode, pwd] = GetParam();
    const std::string plain = RandomBytes(70001, 11u + static_cast<uint32_t>(mode));
    // A buffer of 1000 bytes is no multiple of 16, so AES blocks run across the buffer borders.
    const std::string container = Encrypt(pwd, mode, plain, 1000);
    WriteFile(dir / "out.zip", ZipOf("data.bin", plain, container, mode));
    ASSERT_EQ(Run("cd '" + dir.string() + "' && 7z x -y -p'" + pwd + "' -oextracted out.zip"), 0);
    EXPECT_EQ(ReadFile(dir / "extracted" / "data.bin"), plain);
    // And 7-Zip refuses the same entry under another password.
    EXPECT_NE(Run("cd '" + dir.string() + "' && 7z t -p'" + pwd + "Q' out.zip"), 0);
}

// The lengths fit what the mode would be by itself only in the first and last set; the 20-byte
// password needs mode 2 to be given.
INSTANTIATE_TEST_SUITE_P(KeyModes, SevenZip,
                         ::testing::Values(std::make_tuple(1, std::string("short")),
                                           std::make_tuple(2, std::string("Passw0rdFor192bitAES")),
                                           std::make_tuple(3, std::string(70, 'k'))));

// With mode 0, fewer than 32 bytes mean mode 1, 32 to 47 mode 2, and 48 or more mode 3. A mode
// from 1 to 3 wins over the length. For 4 and -1 the expected values agree with the length rule.
TEST(AesLib, KeyModeFollowsPasswordLengthUnlessGiven) {
    struct {
        size_t pwdLen;
        int mode;
        int expected;
    } const cases[] = {
        {0, 0, 1},   {31, 0, 1}, {32, 0, 2}, {47, 0, 2}, {48, 0, 3},  {128, 0, 3},
        {200, 0, 3}, {5, 3, 3},  {60, 1, 1}, {60, 4, 3}, {10, -1, 1},
    };
    for (const auto& c : cases) {
        TEncryption enc(std::string(c.pwdLen, 'p'), c.mode, 16);
        EXPECT_EQ(enc.KeyMode(), c.expected) << c.pwdLen << " bytes, mode " << c.mode;
        // Salt and verifier: 10, 14 or 18 bytes.
        EXPECT_EQ(enc.GetHeaderSize(), 4 * c.expected + 6);
        EXPECT_EQ(enc.GetTrailerSize(), 10);
    }
    TEncryption enc("pw", 0, 16);
    // Replaces the mode 1 that the short password led to.
    enc.SetKeyMode(2);
    EXPECT_EQ(enc.KeyMode(), 2);
    EXPECT_EQ(Encrypt("pw", 2, "abc").size(), 3u + 14u + 10u);
}

TEST(AesLib, LongPasswordIsCutTo128Bytes) {
    const std::string pwd = RandomBytes(200, 3);
    const std::string container = Encrypt(pwd, 0, "secret text");
    bool ok = false;
    // 200 bytes select mode 3, so reading states mode 3 outright. The 127-byte attempt below then
    // fails because of the password and not because of another key size.
    EXPECT_EQ(Decrypt(pwd.substr(0, 128), 3, container, ok), "secret text");
    EXPECT_TRUE(ok);
    Decrypt(pwd.substr(0, 127), 3, container, ok);
    EXPECT_FALSE(ok);
}

TEST(AesLib, EmptySourceGivesHeaderAndCodeOnly) {
    for (int mode = 1; mode <= 3; ++mode) {
        TEncryption enc("pw", mode, 64);
        std::vector<TReport> reports;
        enc.OnProgress = [&](TFileAction a, int64_t n, bool s) { reports.push_back({a, n, s}); };
        std::istringstream src("");
        std::ostringstream dst;
        ASSERT_TRUE(enc.EncryptStream(src, dst, true));
        // 8, 12 or 16 bytes of salt, 2 of verifier and 10 of code: 20, 24 or 28. One report with
        // count 0 comes even without data, and the flag passed in reaches the handler unchanged.
        EXPECT_EQ(dst.str().size(), static_cast<size_t>(4 * mode + 16));
        EXPECT_EQ(reports, (std::vector<TReport>{{TFileAction::acEncrypt, 0, true}}));
        bool ok = false;
        EXPECT_EQ(Decrypt("pw", mode, dst.str(), ok), "");
        EXPECT_TRUE(ok);
    }
}

// A length that is a multiple of the buffer size ends with one read of 0 bytes (and its report)
// when encrypting; decrypting knows the length and stops without it.
TEST(AesLib, ProgressReportsRunningTotals) {
    TEncryption enc("pw", 1, 16);
    std::vector<TReport> reports;
    enc.OnProgress = [&](TFileAction a, int64_t n, bool s) { reports.push_back({a, n, s}); };
    std::istringstream src(RandomBytes(48, 1));
    std::ostringstream dst;
    ASSERT_TRUE(enc.EncryptStream(src, dst, false));
    const auto E = TFileAction::acEncrypt;
    EXPECT_EQ(reports, (std::vector<TReport>{
                           {E, 16, false}, {E, 32, false}, {E, 48, false}, {E, 48, false}}));
    reports.clear();
    std::istringstream csrc(dst.str());
    // The length is 10 + 48 + 10 = 68, yet the reports count only the 48 data bytes, so progress
    // can be measured against the plaintext size.
    ASSERT_TRUE(enc.DecryptStream(csrc, nullptr, static_cast<int64_t>(dst.str().size()), true));
    const auto D = TFileAction::acDecrypt;
    EXPECT_EQ(reports, (std::vector<TReport>{{D, 16, true}, {D, 32, true}, {D, 48, true}}));
}

TEST(AesLib, SamePlaintextGivesDifferentContainers) {
    TEncryption enc("pw", 0, 4096);
    std::string out[2];
    for (auto& o : out) {
        std::istringstream src("the same plaintext");
        std::ostringstream dst;
        ASSERT_TRUE(enc.EncryptStream(src, dst, false));
        o = dst.str();
    }
    // "pw" gives mode 1, whose salt is the first 8 bytes. The same object is used twice, so it
    // must draw a new salt for each stream.
    EXPECT_NE(out[0].substr(0, 8), out[1].substr(0, 8)); // fresh salt
    EXPECT_NE(out[0], out[1]);
    for (const auto& o : out) {
        bool ok = false;
        EXPECT_EQ(Decrypt("pw", 0, o, ok), "the same plaintext");
        EXPECT_TRUE(ok);
    }
}

TEST(AesLib, OtherKeyModeOrPasswordFails) {
    const std::string plain = RandomBytes(100, 5);
    for (int written = 1; written <= 3; ++written) {
        const std::string container = Encrypt("password", written, plain);
        for (int read = 1; read <= 3; ++read) {
            bool ok = false;
            Decrypt("password", read, container, ok);
            // Another mode expects another salt length and so looks for the verifier in the wrong
            // place, besides deriving a different key.
            EXPECT_EQ(ok, read == written) << written << " read as " << read;
        }
        // Differs from the right password only in the case of one letter. The verifier comes
        // before the data, which lets the run stop with nothing written.
        TEncryption enc("Password", written, 4096);
        std::istringstream src(container);
        std::ostringstream dst;
        EXPECT_FALSE(enc.DecryptStream(src, &dst, static_cast<int64_t>(container.size()), false));
        EXPECT_EQ(dst.str(), "") << "a wrong password writes nothing";
    }
}

// Every single bit of salt, verifier, data and code is covered by a check.
TEST(AesLib, AnyFlippedBitIsDetected) {
    const std::string container = Encrypt("pw", 1, RandomBytes(40, 9));
    // 10 bytes of header, 40 of data and 10 of code, so the loop below flips 480 bits one at a
    // time.
    ASSERT_EQ(container.size(), 60u);
    for (size_t bit = 0; bit < container.size() * 8; ++bit) {
        std::string damaged = container;
        damaged[bit / 8] = static_cast<char>(damaged[bit / 8] ^ (1 << (bit % 8)));
        bool ok = true;
        Decrypt("pw", 1, damaged, ok);
        EXPECT_FALSE(ok) << "bit " << bit;
    }
}

// Writing and reading use unrelated buffer sizes, most of them no multiple of 16. The key stream
// therefore has to continue in the middle of a block from one buffer to the next.
TEST(AesLib, AnyBufferSizeDecrypts) {
    const std::string plain = RandomBytes(1000, 13);
    for (const int encBuf : {1, 7, 16, 4096}) {
        const std::string container = Encrypt("pw", 2, plain, encBuf);
        for (const int decBuf : {1, 13, 1000, 65536}) {
            bool ok = false;
            EXPECT_EQ(Decrypt("pw", 2, container, ok, decBuf), plain) << encBuf << "/" << decBuf;
            EXPECT_TRUE(ok);
        }
    }
}

// The announced length runs past the end of the source: the run must end, and fail.
TEST(AesLib, SourceShorterThanLengthFails) {
    const std::string container = Encrypt("pw", 1, RandomBytes(100, 17));
    // The container has 120 bytes. The cuts leave nothing, part of the salt, the header alone,
    // part of the data, and a code that lacks its last byte. The length announced below stays 120.
    for (const size_t cut : {size_t{0}, size_t{5}, size_t{10}, size_t{50}, container.size() - 1}) {
        TEncryption enc("pw", 1, 16);
        std::istringstream src(container.substr(0, cut));
        std::ostringstream dst;
        EXPECT_FALSE(enc.DecryptStream(src, &dst, static_cast<int64_t>(container.size()), false))
            << "cut at " << cut;
    }
}

// A length below header plus code means no data: the code follows the header directly.
TEST(AesLib, LengthBelowOverheadMeansNoData) {
    const std::string empty = Encrypt("pw", 1, "");
    // The overhead in mode 1 is 20, so 19 is the nearest value below it. For INT64_MIN,
    // subtracting the overhead would overflow, so the length has to be compared first.
    for (const int64_t len : {int64_t{0}, int64_t{19}, INT64_MIN}) {
        TEncryption enc("pw", 1, 16);
        int reports = 0;
        // A report of 0 adds 1 and another count adds 100, so a sum of 1 means exactly one report,
        // with count 0.
        enc.OnProgress = [&](TFileAction, int64_t n, bool) { reports += n == 0 ? 1 : 100; };
        std::istringstream src(empty);
        EXPECT_TRUE(enc.DecryptStream(src, nullptr, len, false)) << len;
        EXPECT_EQ(reports, 1);
    }
}

TEST(AesLib, StreamAndHandlerFailuresReturnFalse) {
    // Destination without room: the missing container must not be reported as written.
    {
        TEncryption enc("pw", 1, 16);
        std::istringstream src("data");
        // A stream without a buffer is in the bad state from the start, so no write to it
        // succeeds.
        std::ostream nowhere(nullptr);
        EXPECT_FALSE(enc.EncryptStream(src, nowhere, false));
    }
    // Source that has already failed.
    {
        TEncryption enc("pw", 1, 16);
        std::istringstream src("data");
        src.setstate(std::ios::failbit);
        std::ostringstream dst;
        EXPECT_FALSE(enc.EncryptStream(src, dst, false));
    }
    // Streams that throw, and a handler that throws: caught, false.
    {
        TEncryption enc("pw", 1, 16);
        std::istringstream src("data");
        std::ostringstream dst;
        std::stringbuf readOnly(std::ios::in); // refuses every write
        std::ostream broken(&readOnly);
        // Makes the stream throw on a failed write instead of only setting a flag, so the
        // exception path is tested too.
        broken.exceptions(std::ios::badbit);
        EXPECT_FALSE(enc.EncryptStream(src, broken, false));
        // A handler can end a run by throwing. The exception must not reach the caller, who only
        // sees false, when encrypting as well as decrypting.
        enc.OnProgress = [](TFileAction, int64_t, bool) { throw std::runtime_error("cancel"); };
        EXPECT_FALSE(enc.EncryptStream(src, dst, false));
        const std::string container = Encrypt("pw", 1, "data");
        std::istringstream csrc(container);
        EXPECT_FALSE(
            enc.DecryptStream(csrc, nullptr, static_cast<int64_t>(container.size()), false));
    }
    // A destination failing while decrypting.
    {
        const std::string container = Encrypt("pw", 1, "data");
        TEncryption enc("pw", 1, 16);
        std::istringstream src(container);
        std::ostream nowhere(nullptr);
        EXPECT_FALSE(
            enc.DecryptStream(src, &nowhere, static_cast<int64_t>(container.size()), false));
    }
}

// Header, blocks and trailer used one by one make the same container as EncryptStream.
TEST(AesLib, BlockLevelCallsInterchangeWithStreams) {
    const std::string plain = RandomBytes(33, 21);
    TEncryption enc("pw", 3, 8);
    std::ostringstream dst;
    ASSERT_TRUE(enc.WriteHeader(dst));
    std::string buf = plain;
    auto* p = reinterpret_cast<uint8_t*>(buf.data());
    // Encrypts in place, in pieces of 5 and 28 bytes that do not end on a block border. The calls
    // must follow the order of the data, after WriteHeader and before WriteTrailer, as the code
    // covers what was encrypted in between.
    enc.EncryptBlock(p, 5);
    enc.EncryptBlock(p + 5, 28);
    dst.write(buf.data(), static_cast<std::streamsize>(buf.size()));
    ASSERT_TRUE(enc.WriteTrailer(dst));
    bool ok = false;
    EXPECT_EQ(Decrypt("pw", 3, dst.str(), ok), plain);
    EXPECT_TRUE(ok);

    std::istringstream src(dst.str());
    // Starts the same object afresh for reading, with the salt from the stream.
    ASSERT_TRUE(enc.ReadHeader(src));
    std::string data(33, '\0');
    src.read(data.data(), 33);
    // One call for all 33 bytes undoes the two calls above. It has to come before ReadTrailer,
    // which compares the stored code with the one computed over this data.
    enc.DecryptBlock(reinterpret_cast<uint8_t*>(data.data()), 33);
    EXPECT_EQ(data, plain);
    EXPECT_TRUE(enc.ReadTrailer(src));
}
