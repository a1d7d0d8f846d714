// Primitives against OpenSSL in the same binary. Each measured operation has
// a "<name>/Velmora" and a "<name>/OpenSSL" variant; after the runs the ratio
// Velmora time / OpenSSL time is printed per operation (1.0 = as fast).
//
// OpenSSL uses AES-NI and SHA-NI where the processor has them; the portable
// table-driven code here does not, so the raw block figures show where the
// time of a container run goes rather than a goal to reach.

#include "crypto/Aes.h"
#include "crypto/FileCrypt.h"
#include "crypto/Pbkdf2.h"
#include "crypto/Sha1.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// Times PBKDF2, AES block encryption, SHA-1 and counter mode with a MAC, each in two variants that
// work on equal amounts of data. Inputs come from a fixed byte pattern, so every run sees the same
// data, and set-up stays outside the timed loops. The reporter collects one time per run name
// while the benchmarks execute. Once they are all done, main asks it to pair the variants by name
// and print the quotients.
std::vector<uint8_t> Filled(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i)
        v[i] = static_cast<uint8_t>(i * 131 + 7);
    return v;
}

// The array holds 21 bytes because of the terminating NUL; callers pass 20 so that the NUL is not
// part of the password.
const uint8_t kPwd[] = "twenty-char-password";
const uint8_t kSalt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

void Pbkdf2Velmora(benchmark::State& state) {
    uint8_t out[34];
    for (auto _ : state) {
        // PBKDF2 builds its output from 20-byte SHA-1 blocks, so 34 bytes take two blocks and the
        // 1000 rounds run twice per call.
        DeriveKey(kPwd, 20, kSalt, 8, 1000, out, sizeof out);
        benchmark::DoNotOptimize(out);
    }
}

void Pbkdf2OpenSsl(benchmark::State& state) {
    uint8_t out[34];
    for (auto _ : state) {
        PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(kPwd), 20, kSalt, 8, 1000, sizeof out,
                               out);
        benchmark::DoNotOptimize(out);
    }
}

constexpr size_t kChunk = 4096;

// The key length is in bytes; anything other than 16 or 24 selects AES-256.
const EVP_CIPHER* EcbFor(size_t keyLen) {
    return keyLen == 16 ? EVP_aes_128_ecb() : keyLen == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
}

void AesVelmora(benchmark::State& state) {
    const auto keyLen = static_cast<size_t>(state.range(0));
    // 32 bytes cover the longest key; shorter keys use the first 16 or 24 of them, as in the
    // OpenSSL variant.
    const auto key = Filled(32);
    auto buf = Filled(kChunk);
    TAesContext ctx;
    AesEncryptKey(key.data(), keyLen, ctx);
    for (auto _ : state) {
        // Encrypts 4096 / 16 = 256 blocks in place, so each pass takes the previous pass's output
        // as its input.
        for (size_t off = 0; off < kChunk; off += 16)
            AesEncryptBlock(buf.data() + off, buf.data() + off, ctx);
        // Makes the compiler treat the buffer's contents as observed, so the encryption cannot be
        // dropped as dead work.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

void AesOpenSsl(benchmark::State& state) {
    const auto keyLen = static_cast<size_t>(state.range(0));
    const auto key = Filled(32);
    auto buf = Filled(kChunk);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    EVP_EncryptInit_ex(c, EcbFor(keyLen), nullptr, key.data(), nullptr);
    // The chunk is a multiple of 16 bytes, so each update writes all 4096 bytes and no padding
    // block is needed.
    EVP_CIPHER_CTX_set_padding(c, 0);
    int n = 0;
    for (auto _ : state) {
        EVP_EncryptUpdate(c, buf.data(), &n, buf.data(), int(kChunk));
        benchmark::ClobberMemory();
    }
    EVP_CIPHER_CTX_free(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

void Sha1Velmora(benchmark::State& state) {
    const auto buf = Filled(kChunk);
    uint8_t d[20];
    for (auto _ : state) {
        // A fresh context per pass makes each iteration a complete digest: 64 full blocks plus one
        // for padding and length.
        TSha1Context ctx;
        Sha1Begin(ctx);
        Sha1Hash(buf.data(), buf.size(), ctx);
        Sha1End(d, ctx);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

void Sha1OpenSsl(benchmark::State& state) {
    const auto buf = Filled(kChunk);
    uint8_t d[20];
    unsigned len = 0;
    for (auto _ : state) {
        EVP_Digest(buf.data(), buf.size(), d, &len, EVP_sha1(), nullptr);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kChunk));
}

// Counter mode plus MAC over 1 MiB in 4096-byte pieces, key set-up excluded:
// the per-byte cost of a container run.
constexpr size_t kStream = 1 << 20;

void CtrHmacVelmora(benchmark::State& state) {
    auto buf = Filled(kStream);
    uint8_t ver[2], mac[10];
    TFCryptContext cx;
    // Runs once before the loop; cx then carries its state on from piece to piece and from
    // iteration to iteration.
    FCryptInit(1, kPwd, 20, kSalt, ver, cx);
    for (auto _ : state) {
        for (size_t off = 0; off < kStream; off += kChunk)
            FCryptEncrypt(buf.data() + off, kChunk, cx);
        benchmark::ClobberMemory();
    }
    FCryptEnd(mac, cx);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStream));
}

void CtrHmacOpenSsl(benchmark::State& state) {
    auto buf = Filled(kStream);
    const auto key = Filled(32);
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    // Bytes 0 to 15 of the pattern are the key, bytes 16 to 31 the initial counter block.
    EVP_EncryptInit_ex(c, EVP_aes_128_ctr(), nullptr, key.data(), key.data() + 16);
    EVP_MAC* macAlg = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    EVP_MAC_CTX* m = EVP_MAC_CTX_new(macAlg);
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", const_cast<char*>("SHA1"), 0),
                           OSSL_PARAM_construct_end()};
    // HMAC has no digest of its own, so the parameter list must name one here.
    EVP_MAC_init(m, key.data(), 16, params);
    int n = 0;
    for (auto _ : state) {
        for (size_t off = 0; off < kStream; off += kChunk) {
            // Encryption is in place and comes first, so the MAC covers the ciphertext.
            EVP_EncryptUpdate(c, buf.data() + off, &n, buf.data() + off, int(kChunk));
            EVP_MAC_update(m, buf.data() + off, kChunk);
        }
        benchmark::ClobberMemory();
    }
    uint8_t mac[20];
    size_t macLen = 0;
    EVP_MAC_final(m, mac, &macLen, sizeof mac);
    EVP_MAC_CTX_free(m);
    EVP_MAC_free(macAlg);
    EVP_CIPHER_CTX_free(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kStream));
}

// Prints the usual console table and keeps the mean time per operation so
// that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // With repetitions, emplace keeps the first repetition's time and ignores later ones, until
    // the median aggregate overwrites it under the same run name. Failed runs leave no entry.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            if (run.error_occurred)
                continue;
            // With --benchmark_repetitions the median stands for the operation.
            if (run.run_type == Run::RT_Iteration)
                m_times.emplace(run.run_name.str(), run.GetAdjustedRealTime());
            else if (run.aggregate_name == "median")
                m_times[run.run_name.str()] = run.GetAdjustedRealTime();
        }
    }

    // An operation with only one variant recorded, for instance after a filter, is left out. Times
    // of 30 and 10 print as 3.00.
    void PrintRatios() const {
        std::printf("\nVelmora / OpenSSL time ratio (lower is better):\n");
        for (const auto& [name, time] : m_times) {
            const auto pos = name.find("/Velmora");
            if (pos == std::string::npos)
                continue;
            std::string other = name;
            // Replaces only the 8 characters of the suffix, so a trailing argument survives:
            // "AesBlocks4096_128/Velmora/16" looks up "AesBlocks4096_128/OpenSSL/16".
            other.replace(pos, 8, "/OpenSSL");
            const auto it = m_times.find(other);
            if (it != m_times.end() && it->second > 0)
                std::printf("  %-28s %6.2f\n", name.substr(0, pos).c_str(), time / it->second);
        }
    }

private:
    // Times are in each benchmark's own unit, so both variants of a pair must be registered with
    // the same one.
    std::map<std::string, double> m_times;
};

} // namespace

BENCHMARK(Pbkdf2Velmora)->Name("Pbkdf2_1000x34/Velmora")->Unit(benchmark::kMicrosecond);
BENCHMARK(Pbkdf2OpenSsl)->Name("Pbkdf2_1000x34/OpenSSL")->Unit(benchmark::kMicrosecond);
// The argument is the key length in bytes and becomes part of the run name, so it must match
// within a pair.
BENCHMARK(AesVelmora)->Name("AesBlocks4096_128/Velmora")->Arg(16);
BENCHMARK(AesOpenSsl)->Name("AesBlocks4096_128/OpenSSL")->Arg(16);
BENCHMARK(AesVelmora)->Name("AesBlocks4096_192/Velmora")->Arg(24);
BENCHMARK(AesOpenSsl)->Name("AesBlocks4096_192/OpenSSL")->Arg(24);
BENCHMARK(AesVelmora)->Name("AesBlocks4096_256/Velmora")->Arg(32);
BENCHMARK(AesOpenSsl)->Name("AesBlocks4096_256/OpenSSL")->Arg(32);
BENCHMARK(Sha1Velmora)->Name("Sha1_4096/Velmora");
BENCHMARK(Sha1OpenSsl)->Name("Sha1_4096/OpenSSL");
BENCHMARK(CtrHmacVelmora)->Name("Ctr128Hmac_1MiB/Velmora")->Unit(benchmark::kMicrosecond);
BENCHMARK(CtrHmacOpenSsl)->Name("Ctr128Hmac_1MiB/OpenSSL")->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv; whatever is left stops the
    // program before any measuring.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
