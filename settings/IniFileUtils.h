#pragma once
// One-call writes into an INI file (dialect of TIniFile). Each call reads the
// file, changes one thing and replaces the file atomically before it returns,
// so nothing waits in a cache. Each returns true when the change is on disk.
#include <QString>

bool WriteIniString(const QString& iniName, const QString& section, const QString& key,
                    const QString& value);
// The value as decimal text.
bool WriteIniInteger(const QString& iniName, const QString& section, const QString& key, int value);
// "1" for true, "0" for false.
bool WriteIniBool(const QString& iniName, const QString& section, const QString& key, bool value);
// Removes the whole section with its keys.
bool EraseIniSection(const QString& iniName, const QString& section);
// Every write above is already on disk; this makes it durable as well (the
// file's data and its folder entry are synced). A missing file has nothing to
// flush and gives true.
bool FlushIniFile(const QString& iniName);
