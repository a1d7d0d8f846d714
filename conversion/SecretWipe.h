#pragma once
// Overwrites a Qt buffer with zeros in a way the compiler cannot drop, before
// its memory is given back. A string that shares its data with another copy
// is detached first, so only this copy is wiped: these are for the short-lived
// buffers a Qt function hands back, never a secret's home (see Secret.h).
#include <QByteArray>
#include <QString>

void WipeBytes(QByteArray& Data);
void WipeString(QString& Text);
