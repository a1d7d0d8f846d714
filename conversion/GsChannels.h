#pragma once
// What a conversion hands to Ghostscript as inherited descriptors instead of
// names: the PostScript file, opened by the program itself, and the password
// switches, through a pipe. Ghostscript reads them as "/dev/fd/N", so no name
// from the user's folders and no secret appears in its arguments, and the
// password never touches a disk (not even for a moment: a killed run leaves
// nothing to find).
#include <QByteArray>
#include <QString>
#include <QStringList>

struct TDeviceProgram;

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

// The device program with the passwords (see DeviceProgram), written into a
// pipe whose read end the child inherits and runs as a file ("/dev/fd/N").
// The pipe holds the whole content before the child starts, so no thread has
// to feed it.
class TPasswordPipe {
public:
    TPasswordPipe() = default;
    ~TPasswordPipe();
    TPasswordPipe(const TPasswordPipe&) = delete;
    TPasswordPipe& operator=(const TPasswordPipe&) = delete;

    // Wipes Program's content. False with Error set (German) when Program
    // has an error or cannot be written.
    bool Create(TDeviceProgram& Program, QString& Error);
    // The read end; -1 before Create.
    int Fd() const { return FRead; }

private:
    int FRead = -1;
};
