// Start-up time of the program: from launch until its main window is shown
// with the settings loaded, against a minimal Qt Widgets program that shows
// one empty window (bench_startup_minimal), launched alternately in the same
// run so that machine load hits both alike. Both carry the "shown" probe of
// app/StartupProbe.h: the time is taken when that line arrives on the pipe.
//
// The program reads a typical settings file (three full histories, a stored
// password, restrictions) from a private configuration folder; nothing of the
// caller's home is read or written. The children use the offscreen platform;
// when DISPLAY is set (for example under `xvfb-run -a`), they are also timed
// on the X server. The ratio of the medians is printed at the end; the goal
// is at most 1.5.
#include "app/StartupProbe.h"
#include "window/HistoryCombo.h"
#include "window/VelmoraMain.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kLaunches = 30;

const QString kProgram = QStringLiteral(VELMORA_BIN_DIR "/velmora");
const QString kMinimal = QStringLiteral(VELMORA_BIN_DIR "/bench_startup_minimal");

QTemporaryDir& workDir() {
    static QTemporaryDir dir;
    return dir;
}
QString homeDir() {
    return workDir().filePath(QStringLiteral("home"));
}
QString configDir() {
    return homeDir() + QStringLiteral("/.config");
}
QString runtimeDir() {
    return workDir().filePath(QStringLiteral("runtime"));
}

// A settings file as a user's would look after a while: fifteen entries in
// each history, a stored password, some restrictions. Written by the main
// window itself as it closes, so its form is exactly the program's.
bool fillSettings(const QString& ini) {
    TfrmVelmora window(nullptr, ini);
    auto* source = window.findChild<THistoryCombo*>(QStringLiteral("edtPsDir"));
    auto* files = window.findChild<THistoryCombo*>(QStringLiteral("edtPsFiles"));
    auto* dest = window.findChild<THistoryCombo*>(QStringLiteral("edtPdfDir"));
    auto* password = window.findChild<QLineEdit*>(QStringLiteral("edtPassword"));
    if (!source || !files || !dest || !password)
        return false;
    for (int i = 0; i < 15; ++i) {
        source->AddItem(QStringLiteral("/srv/daten/Projekte/Auftrag %1/PostScript/").arg(2024 + i));
        files->AddItem(QStringLiteral("bericht-%1*.ps;anlage?.ps;deckblatt.ps").arg(i));
        dest->AddItem(QStringLiteral("/srv/daten/Projekte/Auftrag %1/PDF/").arg(2024 + i));
    }
    password->setText(QStringLiteral("Geheim-Wort 2024"));
    window.findChild<QCheckBox*>(QStringLiteral("cbNoEdit"))->setChecked(true);
    window.findChild<QCheckBox*>(QStringLiteral("cbLowPrint"))->setChecked(true);
    return true;
}

bool writeTypicalSettings() {
    if (!QDir().mkpath(configDir()) || !QDir().mkpath(runtimeDir()))
        return false;
    ::chmod(QFile::encodeName(runtimeDir()).constData(), 0700);
    const QString ini = configDir() + QStringLiteral("/velmora.ini");
    if (!fillSettings(ini))
        return false;
    QFile file(ini);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = file.readAll();
    return text.contains("\nPassword=") && !text.contains("\nPassword=\n") &&
           text.contains("Auftrag 2038");
}

// The environment of each child: the caller's, with the private folders, a
// German catalogue language, the probe and the platform.
std::vector<std::string> childEnvironment(const std::string& platform) {
    const std::map<std::string, std::string> overrides = {
        {"HOME", homeDir().toStdString()},
        {"XDG_CONFIG_HOME", configDir().toStdString()},
        {"XDG_DATA_HOME", homeDir().toStdString() + "/.local/share"},
        {"XDG_CACHE_HOME", homeDir().toStdString() + "/.cache"},
        {"XDG_RUNTIME_DIR", runtimeDir().toStdString()},
        {"LANG", "de_DE.UTF-8"},
        {"LC_ALL", ""},
        {"LANGUAGE", ""},
        {"VELMORA_QUIT_WHEN_SHOWN", "1"},
        {"QT_QPA_PLATFORM", platform},
    };
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (!overrides.count(entry.substr(0, entry.find('='))))
            env.push_back(entry);
    }
    for (const auto& [name, value] : overrides)
        env.push_back(name + "=" + value);
    return env;
}

// Launches `program` and returns the seconds until it printed "shown"; -1 when
// it failed to start, never printed the line or did not end cleanly.
double launchUntilShown(const QString& program, const std::vector<std::string>& env) {
    using Clock = std::chrono::steady_clock;
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    const QByteArray path = QFile::encodeName(program);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, fds[0]);

    const auto start = Clock::now();
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        return -1;
    }
    std::string out;
    char buffer[64];
    double seconds = -1;
    for (ssize_t got; (got = ::read(fds[0], buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<size_t>(got));
        if (seconds < 0 && out.find("shown\n") != std::string::npos)
            seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    ::close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return seconds;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct TFigures {
    double Program = 0;
    double Minimal = 0;
};
std::map<std::string, TFigures> g_figures;

void StartupVsMinimal(benchmark::State& state, const std::string& platform) {
    const std::vector<std::string> env = childEnvironment(platform);
    // Warm the page cache and the font cache for both.
    if (launchUntilShown(kMinimal, env) < 0 || launchUntilShown(kProgram, env) < 0) {
        state.SkipWithError("a program did not start and show its window");
        return;
    }
    std::vector<double> program, minimal;
    for (auto _ : state) {
        const double m = launchUntilShown(kMinimal, env);
        const double p = launchUntilShown(kProgram, env);
        if (m < 0 || p < 0) {
            state.SkipWithError("a program did not start and show its window");
            break;
        }
        minimal.push_back(m);
        program.push_back(p);
        state.SetIterationTime(p);
    }
    TFigures& f = g_figures[platform];
    f.Program = median(program);
    f.Minimal = median(minimal);
    state.counters["velmora_ms"] = 1000 * f.Program;
    state.counters["minimal_ms"] = 1000 * f.Minimal;
    state.counters["ratio"] = f.Minimal > 0 ? f.Program / f.Minimal : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Decide the children's platforms before this process picks its own.
    const char* display = std::getenv("DISPLAY");
    const bool haveDisplay = display != nullptr && *display != '\0';
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!workDir().isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    qputenv("HOME", QFile::encodeName(homeDir()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeDir()));
    QApplication app(argc, argv);
    if (!writeTypicalSettings()) {
        std::fprintf(stderr, "could not write the settings file\n");
        return 1;
    }

    std::vector<std::string> platforms{"offscreen"};
    if (haveDisplay)
        platforms.push_back("xcb");
    for (const std::string& platform : platforms)
        benchmark::RegisterBenchmark(("StartupVsMinimal/" + platform).c_str(), StartupVsMinimal,
                                     platform)
            ->Iterations(kLaunches)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    for (const auto& [platform, f] : g_figures)
        if (f.Minimal > 0)
            std::printf("start-up until the window is shown (%s, median of %d): velmora %.1f ms, "
                        "minimal Qt program %.1f ms, ratio %.2f (goal at most 1.50)\n",
                        platform.c_str(), kLaunches, 1000 * f.Program, 1000 * f.Minimal,
                        f.Program / f.Minimal);
    return 0;
}
