#pragma once
// Progress reporting shared by the stream operations (encryption, copying, ...).
#include <cstdint>
#include <functional>

// The kind of file action a progress report is about. The order is fixed: handlers
// elsewhere may store or compare the values.
enum class TFileAction {
    acNone,
    acCopy,
    acCompress,
    acUnCompress,
    acEncrypt,
    acDecrypt,
    acVerify,
    acZipVerify,
    acAddVerify,
    acFtpWrite,
    acFtpRead,
    acScan,
    acSegmentCopy
};

// Called while a stream is processed: the action, the running byte count of this run
// (including the block just read) and the caller's speed-limit flag, passed through.
using TFileProgressEvent =
    std::function<void(TFileAction AAction, int64_t ACount, bool ASpeedLimit)>;
