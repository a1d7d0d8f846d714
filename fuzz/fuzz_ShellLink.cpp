// Link files come from shared disks; the reader must stay inside the bytes it
// is given whatever they hold.
#include "common/ShellLink.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    TShellLinkData link;
    const int status = ParseShellLink(bytes, link);
    // A failed parse leaves nothing behind; a good one never reports a target
    // it calls missing.
    if (status < 0 && (!link.Target.isEmpty() || !link.Description.isEmpty() || link.RunAsAdmin))
        __builtin_trap();
    if (status == ShellLinkOk && link.Target.isEmpty())
        __builtin_trap();
    return 0;
}
