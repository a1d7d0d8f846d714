#pragma once
// The system's 8-bit ("ANSI") code page, Windows-1252. The stored password is
// encrypted as 8-bit bytes in this code page so that settings files keep one
// meaning across platforms; characters it cannot hold become "?".
#include <QString>
#include <string>

std::string ToAnsiCodePage(const QString& text);
QString FromAnsiCodePage(const std::string& bytes);
