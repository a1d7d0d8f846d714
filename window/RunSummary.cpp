/*
 * Lists the files a run could not convert and lets the user copy the reasons or open the full
 * output. SetResults fills the table through addRow, which keeps FRows in step with it: table row
 * n belongs to FRows[n]. The button handlers and the copying of selected rows rely on that, so the
 * table must not be sorted or changed on its own.
 */
#include "window/RunSummary.h"

#include "ui_RunSummary.h"

#include "common/NativePath.h"
#include "window/RunStatus.h"
#include "window/Show.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTableWidgetItem>

#include <map>

namespace {

// The folder of a PDF, as the row of a folder failure names it.
QString folderOf(const QString& Target) {
    const qsizetype Cut = Target.lastIndexOf(u'/');
    // "/a/b.pdf" gives "/a"; "/b.pdf" (cut at 0) and a name without a slash (-1) both give "/".
    return Cut <= 0 ? QStringLiteral("/") : Target.left(Cut);
}

} // namespace

TfrmRunSummary::TfrmRunSummary(QWidget* Parent)
    : QDialog(Parent), FUi(std::make_unique<Ui::TfrmRunSummary>()) {
    FUi->setupUi(this);
    setObjectName(QStringLiteral("frmRunSummary"));
    FUi->tblFailures->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    FUi->tblFailures->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    FUi->tblFailures->setAccessibleName(QStringLiteral("Nicht konvertierte Dateien"));
    connect(FUi->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(FUi->btnCopy, &QPushButton::clicked, this, &TfrmRunSummary::copyText);
    connect(FUi->btnShowOutput, &QPushButton::clicked, this, &TfrmRunSummary::showOutput);
    connect(FUi->tblFailures, &QTableWidget::itemSelectionChanged, this, [this] {
        // The selection can change while SetResults has already emptied FRows but the table still
        // has rows, hence the upper bound.
        const int Row = FUi->tblFailures->currentRow();
        FUi->btnShowOutput->setEnabled(Row >= 0 && Row < int(FRows.size()) &&
                                       !FRows[size_t(Row)].Output.isEmpty());
    });
    FUi->btnShowOutput->setEnabled(false);
}

// Defined here because unique_ptr needs the complete Ui class to delete it.
TfrmRunSummary::~TfrmRunSummary() = default;

void TfrmRunSummary::SetResults(const std::vector<TFileResult>& Results, int Total) {
    FRows.clear();
    FUi->tblFailures->setRowCount(0);
    // A folder that took no file fails every file for it alike: one row, with
    // how many files it took.
    struct TFolderRow {
        int Row = 0;
        int Files = 0;
    };
    std::map<QString, TFolderRow> FolderRows;
    int Failed = 0;
    for (const TFileResult& R : Results) {
        if (R.Converted())
            continue;
        // Counts files, not rows, so it can exceed RowCount when a folder failed.
        ++Failed;
        if (R.End != TFileEnd::FolderFailed) {
            addRow({ShowablePath(R.Source), FailureReason(R), R.Output.join(u'\n')});
            continue;
        }
        const QString Folder = folderOf(R.Target);
        // For a new folder this stores the index that the addRow below will give its row; a known
        // folder keeps its entry.
        const auto It = FolderRows.try_emplace(Folder, TFolderRow{int(FRows.size()), 0}).first;
        if (++It->second.Files == 1) {
            addRow({ShowablePath(Folder), FailureReason(R), QString()});
            continue;
        }
        // From the second file on only the name changes, to "folder (2 Dateien)" and so on; the
        // reason remains that of the first file.
        TRow& Row = FRows[size_t(It->second.Row)];
        Row.Name =
            QStringLiteral("%1 (%2 Dateien)").arg(ShowablePath(Folder)).arg(It->second.Files);
        FUi->tblFailures->item(It->second.Row, 0)->setText(Row.Name);
    }
    FUi->lblSummary->setText(
        (Failed == 1 ? QStringLiteral("%1 von %2 Dateien konnte nicht in PDF konvertiert werden:")
                     : QStringLiteral("%1 von %2 Dateien konnten nicht in PDF konvertiert werden:"))
            .arg(Failed)
            .arg(Total));
    // The column width comes first, since the row heights depend on how the text wraps in it.
    FUi->tblFailures->resizeColumnToContents(0);
    FUi->tblFailures->resizeRowsToContents();
    // Also runs the selection handler, which sets btnShowOutput for the first row.
    if (!FRows.empty())
        FUi->tblFailures->selectRow(0);
}

void TfrmRunSummary::addRow(const TRow& Row) {
    const int At = FUi->tblFailures->rowCount();
    FUi->tblFailures->insertRow(At);
    FUi->tblFailures->setItem(At, 0, new QTableWidgetItem(Row.Name));
    FUi->tblFailures->setItem(At, 1, new QTableWidgetItem(Row.Reason));
    FRows.push_back(Row);
}

int TfrmRunSummary::RowCount() const {
    return int(FRows.size());
}

QString TfrmRunSummary::Text() const {
    QStringList Lines;
    // Line breaks in a reason become spaces in a copy of it, so that each row stays one line and
    // FRows is unchanged.
    for (const TRow& Row : FRows)
        Lines << Row.Name + QStringLiteral(": ") + QString(Row.Reason).replace(u'\n', u' ');
    return Lines.join(u'\n');
}

void TfrmRunSummary::copyText() {
    QGuiApplication::clipboard()->setText(Text());
}

void TfrmRunSummary::showOutput() {
    const int Row = FUi->tblFailures->currentRow();
    // Without a viewer the button does nothing.
    if (!FViewer || Row < 0 || Row >= int(FRows.size()))
        return;
    FViewer->ShowText(FRows[size_t(Row)].Output);
}

void TfrmRunSummary::keyPressEvent(QKeyEvent* Event) {
    // Ctrl+C copies the selected rows as "Kopieren" copies them all.
    if (Event->matches(QKeySequence::Copy)) {
        QStringList Lines;
        // Returns only rows in which every cell is selected.
        for (const QModelIndex& Index : FUi->tblFailures->selectionModel()->selectedRows())
            if (Index.row() < int(FRows.size()))
                Lines << FRows[size_t(Index.row())].Name + QStringLiteral(": ") +
                             QString(FRows[size_t(Index.row())].Reason).replace(u'\n', u' ');
        QGuiApplication::clipboard()->setText(Lines.join(u'\n'));
        return;
    }
    QDialog::keyPressEvent(Event);
}
