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

} // namespace velmora::test
