#pragma once
// Small helpers around the system calls the core makes on descriptors.
#include <QByteArray>
#include <QString>

#include <utility>

#include <sys/types.h>

// Closes Fd when it is open and marks it closed (-1).
void CloseFd(int& Fd);
// The system's text for an errno value, in the locale's language.
QString SystemErrorText(int Errno);
// Writes all Size bytes of Data to Fd, through short writes and EINTR.
bool WriteAll(int Fd, const char* Data, qint64 Size);
// Folder part and name of a path in bytes; "a" has the folder part ".",
// "/a" the folder part "/".
std::pair<QByteArray, QByteArray> SplitNativePath(const QByteArray& Path);
