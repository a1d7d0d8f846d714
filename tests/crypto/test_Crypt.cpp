// The stored password protection: base-85 against Python's codec, the record layout, sizes
// of the stored value, tamper and garbage handling, and the built-in pass phrase.
#include "crypto/Crypt.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "CryptConfig.h"
#include "crypto/AesLib.h"
#include "crypto/Base85.h"

namespace fs = std::filesystem;

namespace {

// Integers are narrowed to char one by one, so a test can write bytes above 127 as well as zero
// bytes, at which a string built from a plain literal would end.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (const int v : values)
        s.push_back(static_cast<char>(v));
    return s;
}

// Reads Python's hex without going through HexDecode, so this step does not rest on the code under
// test. An odd last digit is dropped, and std::stoi throws on a pair that does not start with a
// number.
std::string Unhex(const std::string& hex) {
    std::string s;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        s.push_back(static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return s;
}

size_t CountOf(const std::string& s, char c) {
    return static_cast<size_t>(std::count(s.begin(), s.end(), c));
}

// Runs Python's base64.a85encode over every input (one hex line each) and, on its output,
// a85decode; gives per input the encoded text and the hex of what Python decoded from ours.
std::vector<std::pair<std::string, std::string>> PythonA85(const std::vector<std::string>& inputs,
                                                           const std::vector<std::string>& ours) {
    // mkdtemp overwrites the six X characters in place, so it needs this writable string. If it
    // fails, the empty result reaches the caller as a size mismatch and not as a silent pass.
    std::string tmpl = (fs::temp_directory_path() / "a85-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr)
        return {};
    const fs::path dir = tmpl;
    {
        // The inner scope closes both streams, and so writes them out, before Python opens the
        // files. The leading dash keeps an empty input visible as a field; without it split()
        // would find fewer than two on the line.
        std::ofstream in(dir / "in.txt");
        for (size_t i = 0; i < inputs.size(); ++i)
            in << '-' << HexEncode(inputs[i]) << " -" << HexEncode(ours[i]) << '\n';
        std::ofstream py(dir / "a85.py");
        // The script strips the dash with x[1:] and writes a lone dash for an empty result,
        // because reading with >> skips white space and would shift the later fields. No encoded
        // text is a lone dash, as even one byte takes two characters.
        py << "import base64, sys\n"
              "with open(sys.argv[1]) as f, open(sys.argv[2], 'w') as out:\n"
              "    for line in f:\n"
              "        raw, ours = (bytes.fromhex(x[1:]) for x in line.split())\n"
              "        enc = base64.a85encode(raw).decode('ascii')\n"
              "        dec = base64.a85decode(ours).hex().upper()\n"
              "        out.write('%s %s\\n' % (enc or '-', dec or '-'))\n";
    }
    const std::string cmd = "python3 '" + (dir / "a85.py").string() + "' '" +
                            (dir / "in.txt").string() + "' '" + (dir / "out.txt").string() + "'";
    std::vector<std::pair<std::string, std::string>> result;
    // A failed run, such as a missing python3, leaves the result empty; the directory is removed
    // either way.
    if (std::system(cmd.c_str()) == 0) {
        std::ifstream out(dir / "out.txt");
        std::string enc, dec;
        while (out >> enc >> dec)
            result.emplace_back(enc == "-" ? "" : enc, dec == "-" ? "" : Unhex(dec));
    }
    fs::remove_all(dir);
    return result;
}

// The inverse of DescrambleHexText, from its description: value k in the nibbles of bytes
// 2k and 2k+1 (even k: low nibbles, low first; odd k: high nibbles, high first), the other
// nibbles random, every byte XOR the scramble byte.
std::string Scramble(const std::vector<int>& values, std::mt19937& gen) {
    // 24 bytes hold twelve values, so the caller may pass the length and up to eleven characters;
    // more would write past the end. For the values 7 and 0x56, bytes 0 and 1 get the low nibbles
    // 7 and 0, and bytes 2 and 3 get the high nibbles 5 and 6.
    std::vector<uint8_t> b(24);
    for (auto& x : b)
        x = static_cast<uint8_t>(gen());
    for (size_t k = 0; k < values.size(); ++k) {
        const auto v = static_cast<uint8_t>(values[k]);
        if (k % 2 == 0) {
            b[2 * k] = static_cast<uint8_t>((b[2 * k] & 0xF0) | (v & 0x0F));
            b[2 * k + 1] = static_cast<uint8_t>((b[2 * k + 1] & 0xF0) | (v >> 4));
        } else {
            b[2 * k] = static_cast<uint8_t>((b[2 * k] & 0x0F) | (v & 0xF0));
            b[2 * k + 1] = static_cast<uint8_t>((b[2 * k + 1] & 0x0F) | ((v & 0x0F) << 4));
        }
    }
    std::string raw;
    for (const auto x : b)
        raw.push_back(static_cast<char>(x ^ VELMORA_SCRAMBLE_BYTE));
    return HexEncode(raw);
}

} // namespace

TEST(Base85, MatchesPythonForEveryLengthUpTo70) {
    std::mt19937 gen(85);
    std::vector<std::string> inputs;
    // Two inputs per length make 142, with every remainder of a four-byte group among them. The
    // fixed seed repeats the same bytes on each run.
    for (size_t len = 0; len <= 70; ++len) {
        std::string random(len, '\0');
        for (auto& c : random)
            c = static_cast<char>(gen());
        inputs.push_back(random);
        // Zero groups where a group starts ("z"), and a zero tail (a short group stays digits).
        std::string zeros = random;
        // Clearing at offsets 0, 8, 16 and so on zeroes every second group, so "z" is mixed with
        // ordinary groups. At length 6 this clears bytes 0 to 3, and the tail step below clears
        // bytes 4 and 5, which must come out as "!!!" and not as "z".
        for (size_t i = 0; i + 4 <= len; i += 8)
            zeros.replace(i, 4, 4, '\0');
        if (len % 4 != 0)
            zeros.replace(len - len % 4, len % 4, len % 4, '\0');
        inputs.push_back(zeros);
    }
    std::vector<std::string> ours;
    for (const auto& in : inputs)
        ours.push_back(EncodeBase85(in));
    const auto python = PythonA85(inputs, ours);
    // A missing or short Python result has to stop the test here, since the loop below indexes it
    // by input number.
    ASSERT_EQ(python.size(), inputs.size()) << "python3 did not run";
    size_t zGroups = 0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        EXPECT_EQ(ours[i], python[i].first) << "length " << inputs[i].size();
        EXPECT_EQ(python[i].second, inputs[i])
            << "Python decoding ours, length " << inputs[i].size();
        EXPECT_EQ(DecodeBase85(python[i].first), inputs[i]) << "length " << inputs[i].size();
        zGroups += CountOf(ours[i], 'z');
    }
    // The planted zero groups alone add up to 315 over all lengths, so this bound shows that the
    // short form really was exercised.
    EXPECT_GT(zGroups, 100u);
}

TEST(Base85, DecodingRules) {
    EXPECT_EQ(DecodeBase85("z"), std::string(4, '\0'));
    EXPECT_EQ(DecodeBase85("!!!!!"), std::string(4, '\0'));
    // A leftover group of n characters gives n - 1 bytes: one gives none, and the seven characters
    // tested below give 4 + 1 = 5.
    EXPECT_EQ(DecodeBase85("!"), "") << "a single leftover character gives no byte";
    EXPECT_EQ(DecodeBase85("z!"), std::string(4, '\0'));
    // Out of range characters are not refused; they give some bytes of the right count.
    EXPECT_EQ(DecodeBase85("~~~~~\x01\xff").size(), 5u);
    // The digits 82, 23, 54, 12, 0 in base 85 make 4294967295, the largest 32-bit value. One more
    // in the last digit gives 2^32, which wraps to the four zero bytes of the next check.
    EXPECT_EQ(DecodeBase85("s8W-!"), Bytes({0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(DecodeBase85("s8W-\""), std::string(4, '\0')) << "taken modulo 2^32";
}

TEST(Crypt, HexForm) {
    EXPECT_EQ(HexEncode(Bytes({10, 255})), "0AFF");
    EXPECT_EQ(HexDecode("0AFF"), Bytes({10, 255}));
    EXPECT_EQ(HexDecode("0aff"), Bytes({10, 255}));
    EXPECT_EQ(HexDecode("0AF"), Bytes({10, 15})) << "last single character is one digit";
    EXPECT_EQ(HexDecode("G1FFx"), Bytes({0, 255, 0})) << "invalid pairs give 0";
}

// The record, seen without encryption (empty key): prefix, cut text and filler.
TEST(Crypt, RecordLayout) {
    // Lengths up to 222 take one prefix byte of 33 + length, so 64 gives 97 and 222 gives 255.
    // Longer ones take two bytes, high byte first: 8191 gives 31, 255. That high byte stays below
    // 33, which tells the two forms apart. Filler brings text and filler together to at least
    // maxChars - 1 bytes, so 223 characters at a limit of 300 make 2 + 299 = 301.
    struct {
        size_t len;
        int maxChars;
        std::string prefix;
        size_t recordSize;
        size_t keptLen;
    } const cases[] = {
        {1, 64, Bytes({34}), 64, 1},
        {63, 64, Bytes({96}), 64, 63},
        {64, 64, Bytes({97}), 65, 64},
        {70, 64, Bytes({97}), 65, 64},
        {222, 8191, Bytes({255}), 8191, 222},
        {223, 300, Bytes({0, 223}), 301, 223},
        {8191, 8191, Bytes({31, 255}), 8193, 8191},
        {9000, 8191, Bytes({31, 255}), 8193, 8191},
        {3, 0, Bytes({34}), 2, 1}, // MaxChars below 1 is taken as 1
    };
    std::mt19937 gen(1);
    for (const auto& c : cases) {
        std::string text(c.len, '\0');
        for (auto& ch : text)
            ch = static_cast<char>(gen());
        const std::string record = HexDecode(EncryptString("", text, c.maxChars, true));
        // The substr calls below throw when they start past the end, so a wrong size must end the
        // test first.
        ASSERT_EQ(record.size(), c.recordSize) << c.len << "/" << c.maxChars;
        EXPECT_EQ(record.substr(0, c.prefix.size()), c.prefix);
        EXPECT_EQ(record.substr(c.prefix.size(), c.keptLen), text.substr(0, c.keptLen));
        const std::string filler = record.substr(c.prefix.size() + c.keptLen);
        for (const char ch : filler)
            EXPECT_TRUE(ch >= 33 && ch <= 96) << static_cast<int>(ch);
        EXPECT_EQ(DecryptString("", EncryptString("", text, c.maxChars, false), false),
                  text.substr(0, c.keptLen));
    }
}

TEST(Crypt, FillerUsesAllSixtyFourCodes) {
    const std::string record = HexDecode(EncryptString("", "x", 8191, true));
    std::vector<int> seen(128, 0);
    // Index 2 skips the prefix byte and the "x", leaving 8189 filler bytes for 64 codes. The mask
    // keeps the index inside the 128 counters whatever the byte, and the bound of 60 is under half
    // the expected share, so chance hardly ever trips it.
    for (size_t i = 2; i < record.size(); ++i)
        ++seen[static_cast<uint8_t>(record[i]) & 127];
    for (int c = 33; c <= 96; ++c)
        EXPECT_GT(seen[static_cast<size_t>(c)], 60) << c; // about 128 each
}

TEST(Crypt, BuiltInPassPhraseSelectsKeyModeOne) {
    const std::string phrase = BuiltInPassPhrase();
    EXPECT_GE(phrase.size(), 1u);
    // Eleven is the most the scrambled form can carry: twelve values, one of them the length.
    EXPECT_LE(phrase.size(), 11u);
    EXPECT_EQ(TEncryption(phrase, 0, 16).KeyMode(), 1);
}

// Key mode 1: 8 + 2 + record + 10 bytes; 84 for texts of 1 to 63 characters, 85 for 64.
TEST(Crypt, StoredValueSizes) {
    const std::string key = BuiltInPassPhrase();
    for (const size_t len : {size_t{1}, size_t{20}, size_t{63}, size_t{64}}) {
        const std::string text(len, 'p');
        // The 84 bytes are 8 + 2 + 64 + 10. Shorter texts are filled to the same record size, so
        // the byte count does not tell their length; 64 characters plus the prefix need one byte
        // more.
        const size_t bytes = len < 64 ? 84 : 85;
        const std::string hex = EncryptString(key, text, 64, true);
        EXPECT_EQ(hex.size(), 2 * bytes);
        EXPECT_EQ(DecryptString(key, hex, true), text);
        const std::string b85 = EncryptString(key, text, 64, false);
        // Each "z" stands for five digits, so adding 4 per "z" gives the unshortened length. 84
        // bytes are 21 groups, or 105 characters; the 85th byte adds two more.
        EXPECT_EQ(b85.size() + 4 * CountOf(b85, 'z'), len < 64 ? 105u : 107u);
        EXPECT_EQ(DecodeBase85(b85).size(), bytes);
        EXPECT_EQ(DecryptString(key, b85, false), text);
    }
}

TEST(Crypt, RoundTrips) {
    const std::string key = BuiltInPassPhrase();
    // These 255 bytes exceed 222, so this case also takes the two-byte length prefix through
    // encryption.
    std::string all8bit;
    for (int c = 1; c < 256; ++c)
        all8bit.push_back(static_cast<char>(c));
    struct {
        std::string key;
        std::string text;
        int maxChars;
        std::string expected;
    } const cases[] = {
        {key, "geheim", 64, "geheim"},
        {key, std::string(70, 'A') + "tail", 64, std::string(64, 'A')},
        {key, Bytes({'a', 0, 'b', 0xE4, 0xFF}), 64, Bytes({'a', 0, 'b', 0xE4, 0xFF})},
        {key, all8bit, 8191, all8bit},
        {std::string(60, 'K'), "mode three", 64, "mode three"},
        {"", "unencrypted", 64, "unencrypted"},
    };
    for (const auto& c : cases) {
        for (const bool hex : {false, true}) {
            const std::string code = EncryptString(c.key, c.text, c.maxChars, hex);
            EXPECT_EQ(DecryptString(c.key, code, hex), c.expected) << c.text.size() << hex;
        }
    }
    // An empty text is stored as an empty string, without any record or filler.
    EXPECT_EQ(EncryptString(key, "", 64, false), "");
    EXPECT_EQ(DecryptString(key, "", false), "");
}

TEST(Crypt, SameTextGivesDifferentValues) {
    const std::string key = BuiltInPassPhrase();
    // Equal passwords cannot be recognised by comparing stored values; they have to be decrypted
    // first.
    const std::string a = EncryptString(key, "password", 64, false);
    const std::string b = EncryptString(key, "password", 64, false);
    EXPECT_NE(a, b);
    EXPECT_EQ(DecryptString(key, a, false), "password");
    EXPECT_EQ(DecryptString(key, b, false), "password");
}

TEST(Crypt, AnyChangedCharacterReadsAsEmpty) {
    const std::string key = BuiltInPassPhrase();
    std::string value;
    do // a value without "z", so that every position lies in a full five-character group
        value = EncryptString(key, "Kennwort", 64, false);
    while (CountOf(value, 'z') != 0);
    ASSERT_EQ(value.size(), 105u);
    for (size_t i = 0; i < value.size(); ++i) {
        std::string edited = value;
        // Lowering a digit by one keeps it in range, and "!" as the lowest goes up instead. Either
        // way the group's 32-bit value changes, so no edit leaves the decoded bytes as they were.
        edited[i] = edited[i] == '!' ? '"' : static_cast<char>(edited[i] - 1);
        EXPECT_EQ(DecryptString(key, edited, false), "") << "position " << i;
    }
    EXPECT_EQ(DecryptString(key + "x", value, false), "") << "another pass phrase";
    // 104 characters decode to 83 bytes, the last group having four characters; the two added
    // below make 85 bytes.
    EXPECT_EQ(DecryptString(key, value.substr(0, 104), false), "") << "cut short";
    EXPECT_EQ(DecryptString(key, value + "!!", false), "") << "extended";
}

// Whatever the text, decoding stays inside its buffers and yields at most what is there.
TEST(Crypt, GarbageGivesEmptyOrShortResults) {
    const std::string key = BuiltInPassPhrase();
    // With an empty key the bytes are read directly as a record, so a length too large is cut to
    // the data present. "24414" decodes to 0x24, 0x41 and 4: the prefix 36 promises three
    // characters and two exist. "z!" gives four zero bytes, whose two-byte prefix means length 0.
    struct {
        std::string key;
        std::string code;
        bool hex;
        std::string expected;
    } const cases[] = {
        {key, "not base-85 at all {|}~\x7f\x80\xff", false, ""},
        {key, "0123456789ABCDEFXYZ", true, ""},
        {key, "!", false, ""},
        {key, "zzzzzzzzzzzzzzzzzzzzzzzz", false, ""},
        {"", "FF41", true, "A"},   // prefix of 222 over one byte of data
        {"", "054142", true, "B"}, // two-byte prefix of 1345
        {"", "05", true, ""},      // two-byte prefix without its second byte
        {"", "21", true, ""},      // length 0
        {"", "24414", true, Bytes({'A', 4})},
        {"", "z!", false, ""},
        {key, std::string(1000, '~'), false, ""},
    };
    for (const auto& c : cases) {
        const std::string got = DecryptString(c.key, c.code, c.hex);
        EXPECT_EQ(got, c.expected) << c.code;
    }
}

TEST(Crypt, DescrambleHexText) {
    std::mt19937 gen(24);
    for (const std::string phrase : {"", "a", "Velmora", "elevenChars", "\x01\xfe\x7f"}) {
        // The length goes first, then the characters as unsigned values, so that 0xFE is passed as
        // 254 and not as a negative number. The eleven-character phrase fills all twelve places.
        std::vector<int> values{static_cast<int>(phrase.size())};
        for (const char c : phrase)
            values.push_back(static_cast<uint8_t>(c));
        // Every round draws other random nibbles, which must have no effect on the result.
        for (int round = 0; round < 4; ++round)
            EXPECT_EQ(DescrambleHexText(Scramble(values, gen)), phrase);
    }
    // A length beyond the 11 values the 24 bytes hold is cut to what is there.
    const std::string tooLong = DescrambleHexText(Scramble({200, 'a', 'b'}, gen));
    // Only "a" and "b" were placed; the other nine characters come from random nibbles, so just
    // the size and the start can be checked.
    EXPECT_EQ(tooLong.size(), 11u);
    EXPECT_EQ(tooLong.substr(0, 2), "ab");
    EXPECT_EQ(DescrambleHexText(""), "");
    EXPECT_EQ(DescrambleHexText("A"), "");
    EXPECT_EQ(DescrambleHexText(VELMORA_SCRAMBLED_PASSPHRASE), BuiltInPassPhrase());
}
