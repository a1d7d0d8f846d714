#include "conversion/MergePlan.h"

#include <algorithm>
#include <utility>

#include <sys/resource.h>

namespace {

// How many pieces the limit of open files leaves room for: each holds about
// eight descriptors of this process open while it is written (its pipes, its
// output, the file it sends; measured: 15 open for one job, 66 for eight
// pieces), beside those the program holds anyway.
qsizetype piecesByOpenFiles() {
    constexpr rlim_t FdsPerPiece = 8, FdsBesides = 24, Plenty = 1 << 16;
    struct rlimit Open {};
    if (::getrlimit(RLIMIT_NOFILE, &Open) != 0 || Open.rlim_cur == RLIM_INFINITY)
        return Plenty;
    const rlim_t Limit = std::min(Open.rlim_cur, Plenty);
    return Limit > FdsBesides ? qsizetype((Limit - FdsBesides) / FdsPerPiece) : 1;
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
