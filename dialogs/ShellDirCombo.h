#pragma once
// The directory dialog's combo box for the chosen path and the history.
#include <QComboBox>

// The directory combo box. In its simple style it is an edit field without a
// drop-down button: no arrow is painted and the list never opens.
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

private:
    TComboStyle FStyle = csDropDown;
};
