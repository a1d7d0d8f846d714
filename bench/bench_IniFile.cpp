// Cost of the settings file: reading a typical file, the program's whole save
// at the end of a run (Config plus three history sections), and reading a
// damaged file with a 10 MB line.
#include "settings/HistoryList.h"
#include "settings/IniFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

namespace {

// Builds the bytes in memory: a Config section, then Source, Dest and Files with keys History0 to
// History14 each, 45 history lines in all.
QByteArray TypicalFile() {
    QByteArray file = "[Config]\nGsDir=/usr\nPermissions=6\nKeylength=1\n"
                      "Password=" +
                      QByteArray(120, 'P') + "\nSettings=2\n";
    for (const char* section : {"Source", "Dest", "Files"}) {
        file += QByteArray("[") + section + "]\n";
        for (int i = 0; i < 15; ++i)
            file += "History" + QByteArray::number(i) + "=/home/user/Documents/PostScript/run " +
                    QByteArray::number(i) + "\n";
    }
    return file;
}

void BM_ReadTypicalFile(benchmark::State& state) {
    const QByteArray file = TypicalFile();
    for (auto _ : state) {
        // Parsing is inside the loop, so each iteration starts again from the same bytes. The key
        // looked up, History14 of Files, is the last line of the file.
        const TIniFile ini = TIniFile::FromBytes(file);
        benchmark::DoNotOptimize(ini.ReadString("Files", "History14", {}));
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadTypicalFile);

void BM_SaveAtProgramEnd(benchmark::State& state) {
    QTemporaryDir dir;
    // The path stays the same for all iterations, so from the second one on the save meets
    // whatever the one before left there. The directory goes away with dir.
    const QString path = dir.filePath("Velmora.ini");
    THistoryList list;
    for (int i = 0; i < 15; ++i)
        list.AddString(QStringLiteral("/home/user/Documents/PostScript/run %1").arg(i));
    for (auto _ : state) {
        {
            // The inner block ends ini before SaveToIni works on the same path, so no second
            // object for that file is alive meanwhile.
            TIniFile ini(path);
            ini.WriteString("Config", "GsDir", "/usr");
            ini.WriteInteger("Config", "Permissions", 6);
            ini.WriteInteger("Config", "Keylength", 1);
            ini.WriteString("Config", "Password", QString(120, u'P'));
            ini.WriteInteger("Config", "Settings", 2);
            benchmark::DoNotOptimize(ini.UpdateFile());
        }
        for (const char* section : {"Source", "Dest", "Files"})
            benchmark::DoNotOptimize(list.SaveToIni(path, section, false));
    }
}
BENCHMARK(BM_SaveAtProgramEnd)->Unit(benchmark::kMillisecond);

void BM_ReadTenMegabyteLine(benchmark::State& state) {
    // The value is 10,485,760 bytes long. The key m stands behind it, so the lookup below asks for
    // something after the long line.
    const QByteArray file = "[S]\nk=" + QByteArray(10 * 1024 * 1024, 'y') + "\nm=v\n";
    for (auto _ : state) {
        const TIniFile ini = TIniFile::FromBytes(file);
        benchmark::DoNotOptimize(ini.ReadString("S", "m", {}));
    }
    state.SetBytesProcessed(state.iterations() * file.size());
}
BENCHMARK(BM_ReadTenMegabyteLine)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
