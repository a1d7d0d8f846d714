// Decoding console output from code page 850: ConvertFromCodePage (a table
// built once per code page from iconv) against iconv converting the same
// buffer in one call, in the same run. Ghostscript's output of a large job
// passes through this decoding, so it should not be slower than iconv.
#include "common/TextUtils.h"

#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdio>
#include <vector>

namespace {

constexpr qsizetype kSize = 8 * 1024 * 1024;

QByteArray consoleBytes() {
    QByteArray data(kSize, Qt::Uninitialized);
    for (qsizetype i = 0; i < kSize; ++i)
        data[i] = char((i * 131 + 7) & 0xff);
    return data;
}

void Velmora(benchmark::State& state) {
    const QByteArray data = consoleBytes();
    for (auto _ : state) {
        QString text = ConvertFromCodePage(data, 850);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}

void Iconv(benchmark::State& state) {
    const QByteArray data = consoleBytes();
    iconv_t cd = iconv_open("UTF-16LE", "CP850");
    for (auto _ : state) {
        QString text(kSize, Qt::Uninitialized);
        char* in = const_cast<char*>(data.constData());
        size_t inLeft = size_t(kSize);
        char* out = reinterpret_cast<char*>(text.data());
        size_t outLeft = size_t(kSize) * 2;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
        iconv(cd, &in, &inLeft, &out, &outLeft);
        benchmark::DoNotOptimize(text.data());
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * kSize);
}

BENCHMARK(Velmora)->Unit(benchmark::kMillisecond);
BENCHMARK(Iconv)->Unit(benchmark::kMillisecond);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            if (r.benchmark_name() == "Velmora")
                m_velmora = r.GetAdjustedRealTime();
            if (r.benchmark_name() == "Iconv")
                m_iconv = r.GetAdjustedRealTime();
        }
    }
    double ratio() const { return m_iconv > 0 ? m_velmora / m_iconv : 0; }

private:
    double m_velmora = 0;
    double m_iconv = 0;
};

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("ConvertFromCodePage / iconv time ratio (8 MiB, CP850): %.3f\n", reporter.ratio());
    benchmark::Shutdown();
    return 0;
}
