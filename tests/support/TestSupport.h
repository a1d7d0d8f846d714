#pragma once
// Small helpers shared by the test programs.
#include <QByteArray>
#include <QString>

namespace velmora::test {

// Folder that holds the checked-in fixtures.
QString dataDir();
// Folder of the built programs (velmora, velmora-cli and the catalogues beside them).
QString binDir();

// What lies at a path, without following a link: its kind, a link's target
// text, a file's bytes ("missing", "fifo", "dir", "link:<target>",
// "file:<bytes>", "other"). Equal before and after means nothing was written over.
QByteArray pathFingerprint(const QString& path);

// A file's bytes (empty when it cannot be read), and a file written afresh
// (mode 0644 less the umask). Paths as DecodePath gives them, so that a name
// that is not UTF-8 names its own file.
QByteArray readFileBytes(const QString& path);
bool writeFileBytes(const QString& path, const QByteArray& data);

} // namespace velmora::test
