#pragma once
// Telling an Encapsulated PostScript file from a PostScript document, for
// --eps-crop: such a file becomes a page of its own bounding box.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <optional>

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

// Whether Ghostscript itself takes a file that starts with Start as EPS (and
// so cuts it with -dEPSCrop): a DOS EPS binary header, or "%!PS-Adobe-" with
// "EPSF" in the first 23 bytes.
bool GsTakesAsEps(QByteArrayView Start);

// A bounding box in PostScript points.
struct TEpsBox {
    double Llx = 0, Lly = 0, Urx = 0, Ury = 0;
};

// The box of the DSC header in Head (the file's first bytes): the
// %%HiResBoundingBox where it has a usable one, else the %%BoundingBox, as
// Ghostscript takes them; none for "(atend)", a box without area, or none.
// The header ends at %%EndComments or at the first line that is no comment.
std::optional<TEpsBox> EpsBoundingBox(QByteArrayView Head);

// How many bytes from the start EpsBoundingBox is given at most.
inline constexpr int EpsHeaderBytes = 64 * 1024;

// The PostScript run before an EPS file that Ghostscript does not take as
// EPS, to do what -dEPSCrop does for the others: the page the size of Box,
// its lower left corner at the page's origin.
QByteArray EpsCropProgram(const TEpsBox& Box);

// For an EPS file (IsEpsFile) open at Fd: what must run before it so that it
// becomes a page of its bounding box. Empty when Ghostscript cuts it itself
// with -dEPSCrop, or when it has no usable box (it then keeps its page).
QByteArray EpsCropPrologue(int Fd);
