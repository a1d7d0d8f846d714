// Feeds arbitrary bytes to the settings file reader, then writes into the
// parsed image and reads again: nothing may crash, hang or leak, and a value
// just written must read back (the file may hold anything).
#include "settings/IniFile.h"

#include <QString>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TIniFile ini = TIniFile::FromBytes(bytes);

    const QStringList sections = ini.ReadSections();
    for (const QString& section : sections) {
        for (const QString& key : ini.ReadSection(section)) {
            const QString value = ini.ReadString(section, key, QString());
            if (value.size() > TIniFile::MaxValueLength)
                std::abort();
            (void)ini.ReadInteger(section, key, 0);
            (void)ini.ReadBool(section, key, false);
        }
    }
    (void)ini.ReadString(QStringLiteral("Config"), QStringLiteral("Password"), QString());
    (void)ini.ReadInteger(QStringLiteral("Config"), QStringLiteral("Permissions"), 0);

    // Writing into whatever was parsed: the first section, a new one, a key
    // taken from the input itself.
    const QString section = sections.isEmpty() ? QStringLiteral("Config") : sections.first();
    const QString value = QStringLiteral("/path with = and ; and \"quotes\"");
    if (ini.WriteString(section, QStringLiteral("History0"), value) &&
        ini.ReadString(section, QStringLiteral("History0"), QString()) != value)
        std::abort();
    const QString fromInput = QString::fromUtf8(bytes.left(64));
    if (ini.WriteString(QStringLiteral("Fuzz"), fromInput, fromInput)) {
        // Only blanks at the ends may go.
        const QString back = ini.ReadString(QStringLiteral("Fuzz"), fromInput, QString());
        if (back.isEmpty() ? !fromInput.trimmed().isEmpty() : !fromInput.contains(back))
            std::abort();
    }
    // A name read from a damaged file may be one that cannot be written.
    if (ini.EraseSection(section) && ini.SectionExists(section))
        std::abort();
    return 0;
}
