// The join of the pieces of a merged PDF (see PdfMerge.h): the pages of every
// piece after those of the piece done first, whose catalogue (output intent
// and XMP of a PDF/A, the document information) the whole keeps, put in the
// order of the files, and a new outline and page labels for the files, built
// as dictionaries (libqpdf's outline helper only reads). A page-copying join
// keeps each piece's fonts, so the pieces are few: the files of each share
// theirs. Each piece is read and its pages copied while the later ones are
// still written, so that the whole waits for little more than the write.
#include "conversion/qpdf/PdfOutput.h"
#include "conversion/qpdf/PdfSource.h"
#include "conversion/qpdf/QpdfModule.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

QPDFObjectHandle textString(const QString& Text) {
    return QPDFObjectHandle::newUnicodeString(Text.toStdString());
}

// The pages in the files' order (every page of every piece exactly once),
// and where each file's first page is among them.
struct TOrder {
    std::vector<QPDFObjectHandle> Kids;
    std::vector<int> FirstPages; // of each mark, in the whole
};

TOrder pageOrder(const std::vector<QPDFPageObjectHelper>& Pages,
                 const std::vector<std::pair<int, int>>& PieceSpans,
                 const std::vector<TMergeMark>& Marks) {
    TOrder Order;
    std::vector<bool> Taken(Pages.size());
    for (const TMergeMark& Mark : Marks) {
        if (Mark.Piece < 0 || std::size_t(Mark.Piece) >= PieceSpans.size() || Mark.Pages <= 0 ||
            Mark.FirstPage < 0 || Mark.FirstPage + Mark.Pages > PieceSpans[Mark.Piece].second)
            throw std::runtime_error("a file's pages beyond its piece's");
        Order.FirstPages.push_back(int(Order.Kids.size()));
        const int From = PieceSpans[Mark.Piece].first + Mark.FirstPage;
        for (int Page = From; Page < From + Mark.Pages; ++Page) {
            if (Taken[std::size_t(Page)])
                throw std::runtime_error("a page taken twice");
            Taken[std::size_t(Page)] = true;
            Order.Kids.push_back(Pages[std::size_t(Page)].getObjectHandle());
        }
    }
    if (Order.Kids.size() != Pages.size())
        throw std::runtime_error("pages that no file has");
    return Order;
}

// Makes the page tree one node with the pages in Order as its kids (what
// intermediate nodes gave a page by inheritance goes onto the page first).
void reorderPages(QPDF& Pdf, const TOrder& Order) {
    Pdf.pushInheritedAttributesToPage();
    QPDFObjectHandle Tree = Pdf.getRoot().getKey("/Pages");
    for (QPDFObjectHandle Page : Order.Kids)
        Page.replaceKey("/Parent", Tree);
    Tree.replaceKey("/Kids", QPDFObjectHandle::newArray(Order.Kids));
    Tree.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(Order.Kids.size())));
    Pdf.updateAllPagesCache();
}

void replaceOutline(QPDF& Pdf, const std::vector<QPDFPageObjectHelper>& Pages,
                    const std::vector<TMergeMark>& Marks, const std::vector<int>& FirstPages) {
    QPDFObjectHandle Root = Pdf.getRoot();
    QPDFObjectHandle Outlines = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    Outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    QPDFObjectHandle Previous;
    QPDFObjectHandle Nums = QPDFObjectHandle::newArray();
    for (std::size_t M = 0; M < Marks.size(); ++M) {
        const TMergeMark& Mark = Marks[M];
        const int FirstPage = FirstPages[M];
        QPDFObjectHandle Item = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        Item.replaceKey("/Title", textString(Mark.Title));
        Item.replaceKey("/Parent", Outlines);
        QPDFObjectHandle Dest = QPDFObjectHandle::newArray();
        Dest.appendItem(Pages[std::size_t(FirstPage)].getObjectHandle());
        Dest.appendItem(QPDFObjectHandle::newName("/XYZ"));
        for (int I = 0; I < 3; ++I)
            Dest.appendItem(QPDFObjectHandle::newNull());
        Item.replaceKey("/Dest", Dest);
        if (Previous.isInitialized()) {
            Previous.replaceKey("/Next", Item);
            Item.replaceKey("/Prev", Previous);
        } else {
            Outlines.replaceKey("/First", Item);
        }
        Previous = Item;
        QPDFObjectHandle Label = QPDFObjectHandle::newDictionary();
        Label.replaceKey("/S", QPDFObjectHandle::newName("/D"));
        Label.replaceKey("/P", textString(Mark.Title + u'-'));
        Nums.appendItem(QPDFObjectHandle::newInteger(FirstPage));
        Nums.appendItem(Label);
    }
    if (Previous.isInitialized())
        Outlines.replaceKey("/Last", Previous);
    Outlines.replaceKey("/Count", QPDFObjectHandle::newInteger(qint64(Marks.size())));
    Root.replaceKey("/Outlines", Outlines);
    QPDFObjectHandle Labels = QPDFObjectHandle::newDictionary();
    Labels.replaceKey("/Nums", Nums);
    Root.replaceKey("/PageLabels", Labels);
}

// Reads the pieces Feed hands over into Docs and writes the whole into
// OutFd; false when Feed gave up. Every object handle is gone when it
// returns, so that Docs can be released elsewhere.
bool joinInto(TJoinFeed& Feed, int OutFd, std::vector<std::unique_ptr<QPDF>>& Docs) {
    // The pieces are read where they lie, through windows of their own; the
    // copied streams are read from them when the whole is written.
    std::vector<std::pair<int, int>> Spans; // of each piece: first page in the whole, count
    std::optional<QPDFPageDocumentHelper> Whole;
    int Piece = 0, Fd = -1, Pages = 0;
    while (Feed.NextPiece(Piece, Fd)) {
        if (Piece < 0)
            throw std::runtime_error("a piece without a number");
        auto Doc = std::make_unique<QPDF>();
        Doc->processInputSource(std::make_shared<TFileWindow>(Fd));
        std::vector<QPDFPageObjectHelper> Own = QPDFPageDocumentHelper(*Doc).getAllPages();
        if (!Whole)
            Whole.emplace(*Doc);
        else
            for (QPDFPageObjectHelper& Page : Own)
                Whole->addPage(Page, false);
        if (Spans.size() <= std::size_t(Piece))
            Spans.resize(std::size_t(Piece) + 1, {0, 0});
        Spans[std::size_t(Piece)] = {Pages, int(Own.size())};
        Pages += int(Own.size());
        Docs.push_back(std::move(Doc));
    }
    std::vector<TMergeMark> Marks;
    if (!Feed.Finish(Marks))
        return false;
    if (!Whole)
        throw std::runtime_error("no piece");
    QPDF& Base = *Docs.front();
    const TOrder Order = pageOrder(Whole->getAllPages(), Spans, Marks);
    reorderPages(Base, Order);
    replaceOutline(Base, Whole->getAllPages(), Marks, Order.FirstPages);
    TWrittenOut Out(OutFd);
    QPDFWriter Writer(Base);
    Writer.setOutputPipeline(&Out);
    // The streams as Ghostscript wrote them.
    Writer.setDecodeLevel(qpdf_dl_none);
    Writer.setCompressStreams(false);
    Writer.write();
    return true;
}

} // namespace

bool QpdfJoinPieces(TJoinFeed& Feed, int OutFd, std::function<void()>& Release, QString& Error) {
    auto Docs = std::make_shared<std::vector<std::unique_ptr<QPDF>>>();
    try {
        if (!joinInto(Feed, OutFd, *Docs))
            return false;
    } catch (const std::exception& E) {
        Error = QStringLiteral("Fehler beim Zusammenfügen der PDF-Datei: %1")
                    .arg(QString::fromLocal8Bit(E.what()));
        return false;
    }
    Release = [Docs] { Docs->clear(); };
    return true;
}
