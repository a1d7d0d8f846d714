#pragma once
// The summary after a run in which files failed: one row per failed file
// (a failure of a destination folder that repeats is one row), its name and
// beside it Ghostscript's text or the reason, wrapped and copyable. Shown
// once at the end of the run, never in the middle of it.
#include "conversion/RunPool.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

class TfrmShow;
namespace Ui {
class TfrmRunSummary;
}

class TfrmRunSummary : public QDialog {
    Q_OBJECT
public:
    // Viewer shows a row's whole output ("Ausgabe anzeigen"); it may be null.
    explicit TfrmRunSummary(QWidget* Parent = nullptr);
    ~TfrmRunSummary() override;

    // Lists the failed files among Results; Total is the number of files the
    // run handed over.
    void SetResults(const std::vector<TFileResult>& Results, int Total);
    void SetViewer(TfrmShow* Viewer) { FViewer = Viewer; }

    int RowCount() const;
    // What "Kopieren" puts on the clipboard: each row as "name: reason".
    QString Text() const;

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    struct TRow {
        QString Name, Reason, Output;
    };
    void addRow(const TRow& Row);
    void copyText();
    void showOutput();

    std::unique_ptr<Ui::TfrmRunSummary> FUi;
    std::vector<TRow> FRows;
    TfrmShow* FViewer = nullptr;
};
