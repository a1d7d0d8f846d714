#pragma once
// A one-line status label that never asks its window for more room: a text
// longer than the label is shown shortened in the middle ("Datei: /home/…/a.ps")
// and whole in the label's tooltip. text() is always the whole text.
#include <QLabel>

class TStatusLabel : public QLabel {
    Q_OBJECT
public:
    explicit TStatusLabel(QWidget* Parent = nullptr);

    // What the label shows at its present width.
    QString ShownText() const;
    bool Elided() const { return ShownText() != text(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    QRect TextArea() const;
    // The tooltip names the whole text only while it is shortened.
    void UpdateToolTip();
};
