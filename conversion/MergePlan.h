#pragma once
// How the files of a merged PDF are shared out among the Ghostscript jobs
// that write its pieces at the same time (see PdfMerge.h). The pieces are
// written at once, so the one that takes longest decides the time; each
// piece keeps its own subsets of the fonts, so they are few.
#include <QtGlobal>

#include <vector>

// How many pieces the files of a run go into at most with Jobs jobs: one for
// more files than a batch of documents has, never more than the limit of
// open files leaves room for, and a fair number of files for each.
int MergePieceCount(int Jobs, qsizetype Files);

// The files (by their costs, in the run's order) given to at most Count
// pieces: the costliest first, each to the piece with the least so far, so
// that a long document among short ones gets a piece of its own rather than
// the files beside it. Of the counts that give the smallest largest load
// (within a hundredth), the smallest is taken. Each piece holds its files'
// indices in the run's order; none is empty (Costs has at least one).
std::vector<std::vector<qsizetype>> PlanMergePieces(const std::vector<qint64>& Costs, int Count);
