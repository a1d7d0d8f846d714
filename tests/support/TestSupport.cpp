#include "support/TestSupport.h"

namespace velmora::test {

QString dataDir() { return QStringLiteral(VELMORA_SOURCE_DIR "/tests/data"); }

QString binDir() { return QStringLiteral(VELMORA_BINARY_DIR "/bin"); }

} // namespace velmora::test
