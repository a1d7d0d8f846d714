/*
 * Turns a per-file memory budget into an address-space limit for a Ghostscript process and into
 * the German messages that name the budget when something exceeds it.
 */
#include "conversion/MemoryBudget.h"

#include <sys/resource.h>

qint64 GsAddressSpaceLimit(qint64 Budget) {
    // A budget of 512 MiB gives 608 MiB, the base of 96 MiB included.
    return Budget > 0 ? Budget + GsBaseAddressSpace : 0;
}

void LimitAddressSpace(qint64 Bytes) noexcept {
    if (Bytes <= 0)
        return;
    rlimit Limit{};
    if (::getrlimit(RLIMIT_AS, &Limit) != 0)
        return;
    // Never above a limit the program was already given.
    const auto Wanted = rlim_t(Bytes);
    if (Limit.rlim_max != RLIM_INFINITY && Wanted > Limit.rlim_max)
        return;
    // Only the soft limit changes; the hard one goes back as it was read.
    Limit.rlim_cur = Wanted;
    ::setrlimit(RLIMIT_AS, &Limit);
}

QString MemoryBudgetShown(qint64 Budget) {
    // Rounds up, so a budget of one byte shows as 1 MiB while exactly 512 MiB stays 512.
    return QStringLiteral("%1 MiB").arg((Budget + (1 << 20) - 1) >> 20);
}

QString MemoryLimitText(TMemoryLimit What, qint64 Budget) {
    // Starts with its article because each sentence below places it right after "mehr als" or
    // "größer als".
    const QString Limit =
        QStringLiteral("die %1 Speicher, die eine Datei haben darf (MemoryPerFile)")
            .arg(MemoryBudgetShown(Budget));
    switch (What) {
    case TMemoryLimit::Check:
        return QStringLiteral("Die Prüfung der PDF-Datei bräuchte mehr als %1!").arg(Limit);
    case TMemoryLimit::Encryption:
        return QStringLiteral("Die Verschlüsselung der PDF-Datei bräuchte mehr als %1!").arg(Limit);
    case TMemoryLimit::Linearization:
        return QStringLiteral("Die Optimierung der PDF-Datei für die schnelle Webanzeige bräuchte "
                              "mehr als %1!")
            .arg(Limit);
    case TMemoryLimit::Stream:
        return QStringLiteral("Ein Datenstrom der PDF-Datei wird entpackt größer als %1!")
            .arg(Limit);
    case TMemoryLimit::Ghostscript:
        return QStringLiteral("Ghostscript brauchte für die Datei mehr als %1, und wurde beendet.")
            .arg(Limit);
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

bool TellsOfVmError(const QString& Output) {
    return Output.contains(QLatin1String("/VMerror"));
}
