#pragma once
// The piece of PdfCrypt.h that needs libqpdf (the check every PDF passes, the
// encryption of every protected PDF, the preparation of its password), in
// units of their own: linked into the tests and the benchmarks
// (velmora_qpdf), and a module of its own (velmora-qpdf.so) that each program
// loads once it is under way, so that its start does not wait for libqpdf
// and the libraries it brings (see PdfCrypt.cpp). Program and module come
// from one build: Version must be the program's.
#include "conversion/PdfCrypt.h"

struct TQpdfFunctions {
    const char* Version;
    bool (*Check)(int Fd, const TPdfExpectation& Expect, QString& Error, const TPdfKeys* Written,
                  int* Pages);
    bool (*Encrypt)(int PlainFd, int OutFd, const TPdfExpectation& Expect, TPdfKeys& Written,
                    QString& Error, int ScratchFolder);
    QString (*PasswordError)(const TPdfExpectation& Expect);
    void (*Forget)();
    bool (*Join)(TJoinFeed& Feed, int OutFd, std::function<void()>& Release, QString& Error);
};

// The join of a merged PDF's pieces (PdfJoin.cpp).
bool QpdfJoinPieces(TJoinFeed& Feed, int OutFd, std::function<void()>& Release, QString& Error);

// The module's one entry point, looked up by this name.
extern "C" __attribute__((visibility("default"))) const TQpdfFunctions* VelmoraQpdfFunctions();
