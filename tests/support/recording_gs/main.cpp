// Stands in for bin/gs of a Ghostscript folder in tests (RecordingGsDir):
// notes each start, with its process id and arguments on one line, in the
// file "starts" of the folder it was copied into, and then becomes the real
// Ghostscript under the same process id, so that the tests count the
// Ghostscripts a run starts and see which of them are still running.
#include <cerrno>
#include <climits>
#include <string>

#include <fcntl.h>
#include <unistd.h>

int main(int argc, char** argv) {
    char Self[PATH_MAX];
    const ssize_t Length = ::readlink("/proc/self/exe", Self, sizeof Self - 1);
    if (Length <= 0)
        return 127;
    std::string Folder(Self, size_t(Length));
    for (int Up = 0; Up < 2; ++Up)
        Folder.erase(Folder.rfind('/'));
    std::string Line = std::to_string(::getpid());
    for (int I = 1; I < argc; ++I)
        Line += ' ' + std::string(argv[I]);
    Line += '\n';
    // One write with O_APPEND: lines of Ghostscripts started at once stay whole.
    const int Fd =
        ::open((Folder + "/starts").c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (Fd < 0 || ::write(Fd, Line.data(), Line.size()) != ssize_t(Line.size()))
        return 127;
    ::close(Fd);
    ::execv("/usr/bin/gs", argv);
    return errno == ENOENT ? 127 : 126;
}
