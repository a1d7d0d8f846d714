// The container over 16 MB with a 4096-byte buffer against OpenSSL's AES-128-CTR plus
// HMAC-SHA1 over the same data, with the container's time split into its parts (key
// derivation, counter-mode keystream, HMAC, stream handling), and one EncryptString plus
// DecryptString of a 20-character password. Ratios are printed after the table.
#include <benchmark/benchmark.h>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "crypto/AesLib.h"
#include "crypto/Crypt.h"
#include "crypto/FileCrypt.h"
#include "crypto/HmacSha1.h"
#include "crypto/Pbkdf2.h"

namespace {

// 16,777,216 bytes, which is 4096 pieces of BufSize. The loops below step by BufSize and take a
// full piece each time, so DataSize must stay a multiple of it or the last piece would read past
// the end.
constexpr size_t DataSize = 16u << 20;
// Also a multiple of the 16-byte AES block: BM_Part_AesCtr handles 256 whole blocks per piece and
// has no code for a partial one.
constexpr size_t BufSize = 4096;

// Filled on the first call and shared by the benchmarks from then on. The generator has a fixed
// seed, so the bytes are the same in every run. Callers must not change them, which is why the
// in-place parts copy each piece first.
const std::vector<uint8_t>& Data() {
    static const std::vector<uint8_t> data = [] {
        std::vector<uint8_t> d(DataSize);
        std::mt19937 gen(16);
        for (auto& b : d)
            b = static_cast<uint8_t>(gen());
        return d;
    }();
    return data;
}

// Reads from memory without copying it first, so that the stream layer costs only what the
// container itself asks of it.
class TMemorySource : public std::streambuf {
public:
    // setg wants char pointers, hence the const_cast; the buffer is only read. The get area spans
    // the whole vector, so no refill is needed and its end is the end of the stream. The vector
    // must outlive this object.
    explicit TMemorySource(const std::vector<uint8_t>& d) {
        char* p = const_cast<char*>(reinterpret_cast<const char*>(d.data()));
        setg(p, p, p + d.size());
    }
};

// Accepts and forgets everything; counts the bytes.
class TNullSink : public std::streambuf {
public:
    size_t Count = 0;

protected:
    // Returning n tells the ostream that everything was written; a smaller number would set its
    // badbit.
    std::streamsize xsputn(const char*, std::streamsize n) override {
        Count += static_cast<size_t>(n);
        return n;
    }
    // There is no put area, so single characters arrive here. not_eof turns an eof argument into
    // another value, because returning eof would mean failure.
    int_type overflow(int_type c) override {
        ++Count;
        return traits_type::not_eof(c);
    }
};

// Fixed input for the part and OpenSSL benchmarks, so both sides derive keys from the same bytes.
// The two HMAC-only benchmarks also use it as their key.
const uint8_t Salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const std::string Password = "container password";

void BM_Container_Encrypt(benchmark::State& state) {
    TEncryption enc(Password, 1, static_cast<int>(BufSize));
    for (auto _ : state) {
        TMemorySource srcBuf(Data());
        TNullSink sink;
        std::istream src(&srcBuf);
        std::ostream dst(&sink);
        // The 20 extra bytes agree with the sizes in BM_Part_FCryptInPlace: 8 of salt, 2 of
        // verifier and 10 of mac. A complete container is therefore 16,777,236 bytes.
        if (!enc.EncryptStream(src, dst, false) || sink.Count != DataSize + 20)
            state.SkipWithError("EncryptStream failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_Container_DecryptCheckOnly(benchmark::State& state) {
    // The container is made once, before timing starts. The block around the encryption releases
    // its stream and cipher objects, leaving only this string.
    std::string container;
    {
        TEncryption enc(Password, 1, static_cast<int>(BufSize));
        TMemorySource srcBuf(Data());
        std::istream src(&srcBuf);
        std::ostringstream dst;
        enc.EncryptStream(src, dst, false);
        container = dst.str();
    }
    TEncryption dec(Password, 1, static_cast<int>(BufSize));
    for (auto _ : state) {
        // The string stream takes a copy of the container, so that copy is part of the measured
        // time. The size passed below is that of the whole container, including the 20 bytes
        // beyond the data.
        std::istringstream src(container);
        if (!dec.DecryptStream(src, nullptr, static_cast<int64_t>(container.size()), false))
            state.SkipWithError("DecryptStream failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

// The same work without any stream: key set-up, then 4096-byte pieces encrypted in place.
void BM_Part_FCryptInPlace(benchmark::State& state) {
    std::vector<uint8_t> work(BufSize);
    TFCryptContext cx;
    uint8_t verifier[2];
    uint8_t mac[10];
    for (auto _ : state) {
        // Set up anew for each pass, so every iteration pays for one key set-up, as a whole
        // container does.
        FCryptInit(1, reinterpret_cast<const uint8_t*>(Password.data()), Password.size(), Salt,
                   verifier, cx);
        for (size_t pos = 0; pos < DataSize; pos += BufSize) {
            // FCryptEncrypt overwrites its buffer, so it works on a copy and the shared data stays
            // intact. The copying is timed too.
            std::copy_n(Data().data() + pos, BufSize, work.data());
            FCryptEncrypt(work.data(), BufSize, cx);
        }
        FCryptEnd(mac, cx);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

// Counter-mode keystream alone (AES of every counter block, XORed in).
void BM_Part_AesCtr(benchmark::State& state) {
    TAesContext aes;
    const uint8_t key[16] = {};
    // The key is expanded once, outside the loop, so that only the counter blocks and the XOR are
    // timed.
    AesEncryptKey(key, 16, aes);
    std::vector<uint8_t> work(BufSize);
    for (auto _ : state) {
        uint8_t counter[16] = {};
        uint8_t ks[16];
        for (size_t pos = 0; pos < DataSize; pos += BufSize) {
            std::copy_n(Data().data() + pos, BufSize, work.data());
            for (size_t i = 0; i < BufSize; i += 16) {
                // Adds one to a little-endian counter: the loop goes on to the next byte only when
                // the current one wraps to 0. After 255 blocks byte 0 is 255; the next step makes
                // it 0 and byte 1 becomes 1. The step comes before the encryption, so the first
                // block uses 1, not 0. One pass needs 1,048,576 blocks, which reaches byte 2.
                for (int b = 0; b < 8 && ++counter[b] == 0; ++b) {
                }
                AesEncryptBlock(counter, ks, aes);
                for (int j = 0; j < 16; ++j)
                    work[i + static_cast<size_t>(j)] ^= ks[j];
            }
        }
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_Part_HmacSha1(benchmark::State& state) {
    uint8_t mac[20];
    for (auto _ : state) {
        THmacSha1Context cx;
        HmacSha1Begin(cx);
        // The key has to go in before any data. Its 8 bytes are below SHA-1's 64-byte block, so
        // HMAC pads it to one block, as it would a 16-byte key.
        HmacSha1Key(Salt, sizeof Salt, cx);
        for (size_t pos = 0; pos < DataSize; pos += BufSize)
            HmacSha1Data(Data().data() + pos, BufSize, cx);
        // Only 10 bytes of the result are asked for, the length of the mac in
        // BM_Part_FCryptInPlace.
        HmacSha1End(mac, 10, cx);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_Part_KeyDerivation(benchmark::State& state) {
    // 34 bytes are a 16-byte AES key, a 16-byte HMAC key and 2 more, the size of the verifier.
    // SHA-1 yields 20 bytes per PBKDF2 block, so this takes two blocks of 1000 iterations each.
    uint8_t out[34];
    for (auto _ : state) {
        DeriveKey(reinterpret_cast<const uint8_t*>(Password.data()), Password.size(), Salt, 8, 1000,
                  out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}

// OpenSSL doing the container's job: PBKDF2 for the keys, AES-128-CTR, HMAC-SHA1 of the
// ciphertext, in the same 4096-byte pieces.
struct TOpenSsl {
    // Members are initialised in the order of declaration, and MacCtx is made from Mac, so Mac
    // must stay above it. The object owns all three handles and must not be copied, since each
    // copy would free them.
    EVP_CIPHER_CTX* Cipher = EVP_CIPHER_CTX_new();
    EVP_MAC* Mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* MacCtx = EVP_MAC_CTX_new(Mac);
    ~TOpenSsl() {
        EVP_MAC_CTX_free(MacCtx);
        EVP_MAC_free(Mac);
        EVP_CIPHER_CTX_free(Cipher);
    }
};

void BM_OpenSSL_AesCtrHmac(benchmark::State& state) {
    TOpenSsl ossl;
    std::vector<uint8_t> work(BufSize);
    uint8_t derived[34];
    // A modifiable array, because the parameter constructor takes a char pointer. The parameter
    // refers to this array, which must live as long as params; the length 0 lets OpenSSL measure
    // the string.
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    for (auto _ : state) {
        // Inside the loop, to match the key set-up that each container pays for.
        PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt, 8, 1000,
                               sizeof derived, derived);
        uint8_t iv[16] = {};
        iv[15] = 1; // OpenSSL's counter is big-endian; the byte order does not change the cost
        EVP_EncryptInit_ex(ossl.Cipher, EVP_aes_128_ctr(), nullptr, derived, iv);
        // Bytes 0 to 15 of derived are the AES key used above, bytes 16 to 31 the HMAC key.
        EVP_MAC_init(ossl.MacCtx, derived + 16, 16, params);
        int outLen = 0;
        for (size_t pos = 0; pos < DataSize; pos += BufSize) {
            EVP_EncryptUpdate(ossl.Cipher, work.data(), &outLen, Data().data() + pos,
                              static_cast<int>(BufSize));
            // The MAC covers the ciphertext, so this must follow the encryption of the piece.
            // Counter mode puts out as many bytes as it takes in, so the length is BufSize again.
            EVP_MAC_update(ossl.MacCtx, work.data(), BufSize);
        }
        uint8_t mac[20];
        size_t macLen = 0;
        EVP_MAC_final(ossl.MacCtx, mac, &macLen, sizeof mac);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_OpenSSL_AesCtr(benchmark::State& state) {
    TOpenSsl ossl;
    std::vector<uint8_t> work(BufSize);
    const uint8_t key[16] = {};
    for (auto _ : state) {
        const uint8_t iv[16] = {};
        // Starting again with the IV in each pass resets the counter. It also sets the key up
        // again, which weighs little against a million blocks.
        EVP_EncryptInit_ex(ossl.Cipher, EVP_aes_128_ctr(), nullptr, key, iv);
        int outLen = 0;
        for (size_t pos = 0; pos < DataSize; pos += BufSize)
            EVP_EncryptUpdate(ossl.Cipher, work.data(), &outLen, Data().data() + pos,
                              static_cast<int>(BufSize));
        benchmark::DoNotOptimize(work.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_OpenSSL_HmacSha1(benchmark::State& state) {
    TOpenSsl ossl;
    char digest[] = "SHA1";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_END};
    for (auto _ : state) {
        // Initialising again starts a new message on the same context, so no pass carries on from
        // the one before.
        EVP_MAC_init(ossl.MacCtx, Salt, sizeof Salt, params);
        for (size_t pos = 0; pos < DataSize; pos += BufSize)
            EVP_MAC_update(ossl.MacCtx, Data().data() + pos, BufSize);
        uint8_t mac[20];
        size_t macLen = 0;
        EVP_MAC_final(ossl.MacCtx, mac, &macLen, sizeof mac);
        benchmark::DoNotOptimize(mac);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * DataSize));
}

void BM_OpenSSL_Pbkdf2(benchmark::State& state) {
    // The same output length and iteration count as in BM_Part_KeyDerivation, since the two are
    // divided by each other.
    uint8_t out[34];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC_SHA1(Password.data(), static_cast<int>(Password.size()), Salt, 8, 1000,
                               sizeof out, out);
        benchmark::DoNotOptimize(out);
    }
}

// What a settings save plus load costs: two key derivations dominate.
void BM_PasswordString_EncryptDecrypt(benchmark::State& state) {
    const std::string key = BuiltInPassPhrase();
    const std::string password = "Zwanzig Zeichen lang";
    for (auto _ : state) {
        const std::string value = EncryptString(key, password, 64, false);
        // The comparison checks the round trip in every iteration; a mismatch marks the run as
        // failed, and the reporter then takes no time from it.
        if (DecryptString(key, value, false) != password)
            state.SkipWithError("round trip failed");
    }
}

// The macro registers each function under its own name, and main looks the times up by these names
// as strings. After renaming one, or adding an argument that extends its name, the strings in main
// must follow, or the ratio silently disappears.
BENCHMARK(BM_Container_Encrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Container_DecryptCheckOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_FCryptInPlace)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_AesCtr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_HmacSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Part_KeyDerivation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenSSL_AesCtrHmac)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_AesCtr)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_HmacSha1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_Pbkdf2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PasswordString_EncryptDecrypt)->Unit(benchmark::kMicrosecond);

// Keeps each benchmark's time per iteration (in nanoseconds) for the ratios printed at the
// end; with --benchmark_repetitions the median is used.
class TRatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> Times;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            // A failed run stores no time, so it cannot enter a ratio.
            if (r.error_occurred)
                continue;
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            // Mean, deviation and other aggregates are passed over; only single runs and the
            // median count.
            if (r.run_type != Run::RT_Iteration && !median)
                continue;
            const std::string name = r.run_name.str();
            // Without a median, a later run replaces an earlier one. Once a median is stored,
            // single runs no longer overwrite it.
            if (!median && FromMedian.count(name) != 0)
                continue;
            if (median)
                FromMedian.insert(name);
            // The time comes in the benchmark's own unit. Dividing by the multiplier gives
            // seconds: 25 ms / 1000 = 0.025 s, stored as 25,000,000 ns. Without this, benchmarks
            // in milliseconds and microseconds could not be compared.
            Times[name] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        }
        ConsoleReporter::ReportRuns(runs);
    }

private:
    std::set<std::string> FromMedian;
};

// Divides a's time by bTimes runs of b: 1000 against 400 with bTimes 2 gives 1.25. Prints nothing
// when either time is missing, as when a filter left a benchmark out, or when b's time is not
// positive.
void PrintRatio(const TRatioReporter& rep, const char* what, const char* a, const char* b,
                double bTimes = 1.0) {
    const auto ia = rep.Times.find(a);
    const auto ib = rep.Times.find(b);
    if (ia == rep.Times.end() || ib == rep.Times.end() || ib->second <= 0)
        return;
    std::printf("%-62s %8.2f\n", what, ia->second / (bTimes * ib->second));
}

// The result is a fraction, so 0.25 is a quarter. The parts are timed in separate runs and need
// not add up to 1.
void PrintShare(const TRatioReporter& rep, const char* what, const char* part) {
    PrintRatio(rep, what, part, "BM_Container_Encrypt");
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    TRatioReporter reporter;
    // Fills reporter.Times, so it has to come before the ratios.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nratios (time / time)\n");
    PrintRatio(reporter, "container encrypt / OpenSSL AES-128-CTR+HMAC-SHA1",
               "BM_Container_Encrypt", "BM_OpenSSL_AesCtrHmac");
    PrintRatio(reporter, "container check-only decrypt / OpenSSL AES-128-CTR+HMAC-SHA1",
               "BM_Container_DecryptCheckOnly", "BM_OpenSSL_AesCtrHmac");
    PrintRatio(reporter, "our AES-CTR / OpenSSL AES-128-CTR", "BM_Part_AesCtr",
               "BM_OpenSSL_AesCtr");
    PrintRatio(reporter, "our HMAC-SHA1 / OpenSSL HMAC-SHA1", "BM_Part_HmacSha1",
               "BM_OpenSSL_HmacSha1");
    PrintRatio(reporter, "our PBKDF2 / OpenSSL PBKDF2 (1000 iterations, 34 bytes)",
               "BM_Part_KeyDerivation", "BM_OpenSSL_Pbkdf2");
    std::printf("\nshare of the container's encryption time\n");
    // This row already contains the work of the three below it, so it must not be added to them.
    PrintShare(reporter, "  without streams (FCrypt in place)", "BM_Part_FCryptInPlace");
    PrintShare(reporter, "  AES counter-mode keystream", "BM_Part_AesCtr");
    PrintShare(reporter, "  HMAC-SHA1 of the ciphertext", "BM_Part_HmacSha1");
    PrintShare(reporter, "  key derivation", "BM_Part_KeyDerivation");
    std::printf("\nstored password, one save and one load\n");
    // The factor 2 stands for one key derivation in EncryptString and one in DecryptString; a
    // result near 1 means that little else costs time.
    PrintRatio(reporter, "  EncryptString+DecryptString / two of our key derivations",
               "BM_PasswordString_EncryptDecrypt", "BM_Part_KeyDerivation", 2.0);
    PrintRatio(reporter, "  EncryptString+DecryptString / two OpenSSL PBKDF2 runs",
               "BM_PasswordString_EncryptDecrypt", "BM_OpenSSL_Pbkdf2", 2.0);
    benchmark::Shutdown();
    return 0;
}
