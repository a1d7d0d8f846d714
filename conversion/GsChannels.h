#pragma once
// What a conversion hands to Ghostscript as an inherited descriptor instead
// of a name: the PostScript file, opened by the program itself. Ghostscript
// reads it as "/dev/fd/N", so no name from the user's folders appears in its
// arguments. (No password ever goes to Ghostscript; see PdfCrypt.h.)
#include <QString>

// "/dev/fd/N".
QString DescriptorPath(int Fd);

// The file to convert, opened read-only. Only a regular file (or a link to
// one) is opened; a FIFO or a device is refused without being opened, and
// the open itself cannot block, so nothing waits for a writer that never
// comes.
class TSourceFile {
public:
    TSourceFile() = default;
    ~TSourceFile();
    TSourceFile(const TSourceFile&) = delete;
    TSourceFile& operator=(const TSourceFile&) = delete;

    // Path: absolute, as DecodePath gives it. False with Error set (German,
    // naming the file) when it cannot be converted.
    bool Open(const QString& Path, QString& Error);
    int Fd() const { return FFd; }

private:
    int FFd = -1;
};
