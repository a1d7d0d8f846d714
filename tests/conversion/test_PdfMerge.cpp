// The texts a merged PDF's job gets: bookmark and document titles from file
// names, and their hex strings in PDFDocEncoding or UTF-16BE.
#include "common/NativePath.h"
#include "conversion/MergeJob.h"

#include <gtest/gtest.h>

namespace {

QString S(const char* Text) {
    return QString::fromUtf8(Text);
}

TEST(PdfMerge, TitlesFromFileNames) {
    struct Case {
        QString path;
        const char* file;   // MergeFileTitle
        const char* merged; // MergeTitle
    };
    const Case Cases[] = {
        {S("/a/bericht.ps"), "bericht", "bericht.ps"},
        {S("/a/Alles.PDF"), "Alles", "Alles"},
        {S("/a.b/ohne"), "ohne", "ohne"},
        {S("/a/.versteckt"), ".versteckt", ".versteckt"},
        {S("/a/zwei.punkte.eps"), "zwei.punkte", "zwei.punkte.eps"},
        {DecodePath("/a/\xE9t\xE9.ps"), "\\xe9t\\xe9", "\\xe9t\\xe9.ps"},
        {S("/a/zeile\numbruch.pdf"), "zeile\\numbruch", "zeile\\numbruch"},
    };
    for (const Case& C : Cases) {
        EXPECT_EQ(MergeFileTitle(C.path), S(C.file)) << C.path.toStdString();
        EXPECT_EQ(MergeTitle(C.path), S(C.merged)) << C.path.toStdString();
    }
}

TEST(PdfMerge, TextStringsInPdfDocEncodingWhereItSuffices) {
    const std::pair<const char*, const char*> Cases[] = {
        {"Brief", "<4272696566>"},
        {"Größe-", "<4772f6df652d>"},
        {"€", "<a0>"}, // PDFDocEncoding's euro, not Latin-1's
        {"日本", "<feff65e5672c>"},
        {"a😀", "<feff0061d83dde00>"},
        {"", "<>"},
    };
    for (const auto& [Text, Hex] : Cases)
        EXPECT_EQ(PdfTextHex(S(Text)), QByteArray(Hex)) << Text;
}

} // namespace
