// The join of the pieces of a merged PDF (see PdfMerge.h): the pages of every
// piece after those of the first, whose catalogue (output intent and XMP of a
// PDF/A, the document information) the whole keeps, and a new outline and
// page labels for the files, built as dictionaries (libqpdf's outline helper
// only reads). A page-copying join keeps each piece's fonts, so the pieces are
// few: the files of each share theirs.
#include "conversion/qpdf/PdfOutput.h"
#include "conversion/qpdf/PdfSource.h"
#include "conversion/qpdf/QpdfModule.h"

#include <qpdf/QPDF.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <memory>
#include <vector>

namespace {

QPDFObjectHandle textString(const QString& Text) {
    return QPDFObjectHandle::newUnicodeString(Text.toStdString());
}

void replaceOutline(QPDF& Pdf, const std::vector<QPDFPageObjectHelper>& Pages,
                    const std::vector<TMergeMark>& Marks) {
    QPDFObjectHandle Root = Pdf.getRoot();
    QPDFObjectHandle Outlines = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    Outlines.replaceKey("/Type", QPDFObjectHandle::newName("/Outlines"));
    QPDFObjectHandle Previous;
    QPDFObjectHandle Nums = QPDFObjectHandle::newArray();
    for (const TMergeMark& Mark : Marks) {
        if (Mark.FirstPage < 0 || std::size_t(Mark.FirstPage) >= Pages.size())
            throw std::runtime_error("a bookmark beyond the last page");
        QPDFObjectHandle Item = Pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
        Item.replaceKey("/Title", textString(Mark.Title));
        Item.replaceKey("/Parent", Outlines);
        QPDFObjectHandle Dest = QPDFObjectHandle::newArray();
        Dest.appendItem(Pages[std::size_t(Mark.FirstPage)].getObjectHandle());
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
        Nums.appendItem(QPDFObjectHandle::newInteger(Mark.FirstPage));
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

} // namespace

bool QpdfJoinPieces(const std::vector<int>& Pieces, int OutFd, const std::vector<TMergeMark>& Marks,
                    QString& Error) {
    try {
        // The pieces are read where they lie, through windows of their own;
        // the copied streams are read from them when the whole is written.
        std::vector<std::unique_ptr<QPDF>> Docs;
        for (const int Fd : Pieces) {
            auto Doc = std::make_unique<QPDF>();
            Doc->processInputSource(std::make_shared<TFileWindow>(Fd));
            Docs.push_back(std::move(Doc));
        }
        if (Docs.empty())
            throw std::runtime_error("no piece");
        QPDF& Base = *Docs.front();
        QPDFPageDocumentHelper Whole(Base);
        for (std::size_t I = 1; I < Docs.size(); ++I)
            for (QPDFPageObjectHelper& Page : QPDFPageDocumentHelper(*Docs[I]).getAllPages())
                Whole.addPage(Page, false);
        replaceOutline(Base, Whole.getAllPages(), Marks);
        TWrittenOut Out(OutFd);
        QPDFWriter Writer(Base);
        Writer.setOutputPipeline(&Out);
        // The streams as Ghostscript wrote them.
        Writer.setDecodeLevel(qpdf_dl_none);
        Writer.setCompressStreams(false);
        Writer.write();
        return true;
    } catch (const std::exception& E) {
        Error = QStringLiteral("Fehler beim Zusammenfügen der PDF-Datei: %1")
                    .arg(QString::fromLocal8Bit(E.what()));
        return false;
    }
}
