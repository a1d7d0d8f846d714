#pragma once
// The directory dialog's combo box for the chosen path and the history.
#include <QComboBox>

class QStyleOptionFrame;

// The directory combo box. In its simple style it is an edit field without a
// drop-down button: no arrow is painted, the list never opens, and the edit
// field takes the whole box (no empty square where the arrow would be).
class TShellDirComboBox : public QComboBox {
    Q_OBJECT
public:
    enum TComboStyle { csSimple, csDropDown };
    using QComboBox::QComboBox;

    TComboStyle Style() const { return FStyle; }
    void SetStyle(TComboStyle Style);

    void showPopup() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void PlaceSimpleEditField();

    TComboStyle FStyle = csDropDown;
};
