#include "conversion/MergePlan.h"

#include <algorithm>
#include <utility>

#include <dirent.h>
#include <sys/resource.h>

namespace {

// The descriptors this process has open now (a guess when /proc is not
// there to tell).
rlim_t openDescriptors() {
    DIR* Dir = ::opendir("/proc/self/fd");
    if (!Dir)
        return 32;
    rlim_t Open = 0;
    while (const dirent* Entry = ::readdir(Dir))
        if (Entry->d_name[0] != '.')
            ++Open;
    ::closedir(Dir);
    return Open > 0 ? Open - 1 : 0; // not the one that reads the folder
}

// How many pieces the limit of open files leaves room for, beside the
// descriptors open now and a reserve for the check, the join and the
// program's own: a piece holds up to sixteen at a time while it is written
// (its pipes and its Ghostscript's, its output, the file it sends; measured:
// 32 open at the most with three pieces, 48 with four, 64 with five).
qsizetype piecesByOpenFiles() {
    constexpr rlim_t FdsPerPiece = 16, Reserve = 24, Plenty = 1 << 16;
    struct rlimit Limit {};
    if (::getrlimit(RLIMIT_NOFILE, &Limit) != 0 || Limit.rlim_cur == RLIM_INFINITY)
        return Plenty;
    const rlim_t Used = openDescriptors() + Reserve;
    const rlim_t Most = std::min(Limit.rlim_cur, Plenty);
    return Most > Used ? qsizetype((Most - Used) / FdsPerPiece) : 1;
}

// The files given to Count pieces, the costliest first, each to the piece
// that has the least so far; the piece of each file, and the largest load.
std::pair<std::vector<int>, qint64> assignFiles(const std::vector<qint64>& Costs,
                                                const std::vector<std::size_t>& Costliest,
                                                int Count) {
    std::vector<int> PieceOf(Costs.size());
    std::vector<qint64> Loads(static_cast<std::size_t>(Count));
    for (const std::size_t I : Costliest) {
        const auto Least = std::min_element(Loads.begin(), Loads.end());
        PieceOf[I] = int(Least - Loads.begin());
        *Least += Costs[I];
    }
    return {std::move(PieceOf), *std::max_element(Loads.begin(), Loads.end())};
}

} // namespace

// The join holds every object of every piece (measured: 190 MiB for 10,000
// one-page files, a PDF of 6 MiB), so a run of more files than a batch of
// documents has is one job, whose memory stays near the size of the PDF.
int MergePieceCount(int Jobs, qsizetype Files) {
    constexpr int MaxPieces = 8, MinFilesPerPiece = 4;
    constexpr qsizetype MaxFilesInPieces = 1000;
    if (Files > MaxFilesInPieces)
        return 1;
    const qsizetype Most = std::min<qsizetype>({Jobs, MaxPieces, piecesByOpenFiles()});
    return int(std::clamp<qsizetype>(Most, 1, std::max<qsizetype>(Files / MinFilesPerPiece, 1)));
}

std::vector<std::vector<qsizetype>> PlanMergePieces(const std::vector<qint64>& Costs, int Count) {
    std::vector<std::size_t> Costliest(Costs.size());
    for (std::size_t I = 0; I < Costliest.size(); ++I)
        Costliest[I] = I;
    std::stable_sort(Costliest.begin(), Costliest.end(),
                     [&](std::size_t A, std::size_t B) { return Costs[A] > Costs[B]; });
    Count = int(std::clamp<qsizetype>(Count, 1, std::max<qsizetype>(qsizetype(Costs.size()), 1)));
    std::vector<std::pair<std::vector<int>, qint64>> Choices;
    for (int N = 1; N <= Count; ++N)
        Choices.push_back(assignFiles(Costs, Costliest, N));
    qint64 Least = Choices.front().second;
    for (const auto& C : Choices)
        Least = std::min(Least, C.second);
    std::size_t Chosen = 0;
    while (Choices[Chosen].second > Least + Least / 100)
        ++Chosen;
    std::vector<std::vector<qsizetype>> Pieces(Chosen + 1);
    const std::vector<int>& PieceOf = Choices[Chosen].first;
    for (std::size_t I = 0; I < PieceOf.size(); ++I)
        Pieces[std::size_t(PieceOf[I])].push_back(qsizetype(I));
    return Pieces;
}
