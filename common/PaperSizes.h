#pragma once
// The paper sizes a run can scale every page onto, which the conversion,
// velmora-cli's --paper, the settings file's Paper and the window's choice
// share: by the names Ghostscript knows them by (-sPAPERSIZE), in the order
// the window lists them.
#include <QLatin1String>
#include <QString>

#include <array>

inline constexpr std::array<QLatin1String, 5> PaperSizes{
    QLatin1String("a4"), QLatin1String("a3"), QLatin1String("a5"), QLatin1String("letter"),
    QLatin1String("legal")};

// The paper size named Name (any case) as PaperSizes spells it; empty when
// Name is none of them.
inline QString PaperSizeNamed(const QString& Name) {
    for (const QLatin1String Size : PaperSizes)
        if (Name.compare(Size, Qt::CaseInsensitive) == 0)
            return Size;
    return QString();
}
