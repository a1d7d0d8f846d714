#pragma once
// The output viewer: shows what Ghostscript printed, in a fixed-pitch font so
// that console output keeps its columns. Created once, when first needed, and
// shown modally; OK, Enter and Esc all close it with OK.
#include <QDialog>

#include <memory>

class QPlainTextEdit;
namespace Ui {
class TfrmShow;
}

class TfrmShow : public QDialog {
    Q_OBJECT
public:
    explicit TfrmShow(QWidget* Parent = nullptr);
    ~TfrmShow() override;

    QPlainTextEdit* memShow() const;

    // Fills the memo with Text and shows the viewer modally, centred on the
    // screen; returns when it has been closed.
    int ShowText(const QString& Text);

protected:
    void keyPressEvent(QKeyEvent* Event) override;

private:
    void btnOKClick();

    std::unique_ptr<Ui::TfrmShow> FUi;
};
