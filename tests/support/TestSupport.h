#pragma once
// Small helpers shared by the test programs.
#include <QString>

namespace velmora::test {

// Folder that holds the checked-in fixtures.
QString dataDir();
// Folder of the built programs (velmora, velmora-cli and the catalogues beside them).
QString binDir();

} // namespace velmora::test
