#pragma once
// The memory one file may take (TGsJob::MemoryBudget, 512 MiB unless
// chosen otherwise), so that a document cannot take the machine with it:
//  - libqpdf reads the PDF from its file through a bounded window, foresees
//    from its objects what checking or encrypting it would take, and refuses
//    a PDF that would take more; a stream it decodes stops at the budget;
//  - every Ghostscript (one per file, or resident) runs with an address
//    space of the budget plus what Ghostscript itself takes before it reads
//    a document, so that a document that fills its memory fails alone;
//  - a resident Ghostscript that holds more than a quarter of the budget
//    after a job is replaced by a fresh one.
// The core reports what went over (TMemoryLimit); the texts for people are
// made here, once.
#include <QString>
#include <QtGlobal>

// What went over the budget.
enum class TMemoryLimit {
    Check,         // the check of a PDF would take more
    Encryption,    // its encryption would take more
    Linearization, // writing it for fast web view would take more
    Stream,        // a stream of it decodes to more
    Ghostscript    // Ghostscript ran out of its address space
};

// Measured: Ghostscript 10.0 reaches 56 MiB of address space (VmPeak) for
// a small file, with its libraries, fonts and first heap, before a document
// takes anything; the same with PDF/A's profiles. The limit adds this to the
// budget, so that a small budget still leaves Ghostscript able to start.
inline constexpr qint64 GsBaseAddressSpace = qint64(96) << 20;

// The address-space limit (RLIMIT_AS) of a Ghostscript for Budget; 0 (no
// limit) for a budget of 0 or less.
qint64 GsAddressSpaceLimit(qint64 Budget);

// Sets RLIMIT_AS of the calling process to Bytes (0: leaves it). For the
// child between fork and exec: async-signal-safe.
void LimitAddressSpace(qint64 Bytes) noexcept;

// The budget in whole MiB as shown ("512 MiB").
QString MemoryBudgetShown(qint64 Budget);

// The message for What over Budget (German), e.g. "Die Prüfung der
// PDF-Datei bräuchte mehr als die 512 MiB Speicher, die eine Datei haben
// darf (MemoryPerFile)!".
QString MemoryLimitText(TMemoryLimit What, qint64 Budget);

// Whether Ghostscript's output tells that it ran out of memory (/VMerror).
bool TellsOfVmError(const QString& Output);
