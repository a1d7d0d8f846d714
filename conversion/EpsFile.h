#pragma once
// Telling an Encapsulated PostScript file from a PostScript document, for
// --eps-crop: such a file becomes a page of its own bounding box.
#include <QByteArrayView>
#include <QString>

// How many bytes from the start of a file IsEps needs to see.
inline constexpr int EpsProbeBytes = 64;

// True for an EPS file: its name ends in .eps, .epsf or .epsi (any case), its
// first line is "%!PS-Adobe-n.n EPSF-n.n" (n digits), or it starts with the
// header of a DOS EPS binary file (C5 D0 D3 C6). Start is the file's first
// bytes (up to EpsProbeBytes).
bool IsEps(const QString& Name, QByteArrayView Start);

// The same for the open file Fd (read from its start with pread, so its
// offset stays as it is).
bool IsEpsFile(const QString& Name, int Fd);
