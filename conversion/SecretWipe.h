#pragma once
// Overwrites secret text with zeros in a way the compiler cannot drop, before
// its memory is given back. A string that shares its data with another copy
// is detached first, so only this copy is wiped; callers keep such copies few.
#include <QByteArray>
#include <QString>

void WipeBytes(QByteArray& Data);
void WipeString(QString& Text);
