/*
 * Shows a text in a fixed-width font in a modal dialog: ShowText fills the box, centres the window
 * and blocks in exec() until the dialog is closed.
 */
#include "conversion/Show.h"

#include "ui_Show.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

TfrmShow::TfrmShow(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TfrmShow>()) {
    FUi->setupUi(this);
    FUi->memShow->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    connect(FUi->btnOK, &QPushButton::clicked, this, &TfrmShow::btnOKClick);
    FUi->btnOK->setFocus();
}

TfrmShow::~TfrmShow() = default;

QPlainTextEdit* TfrmShow::memShow() const { return FUi->memShow; }

int TfrmShow::ShowText(const QString& Text) {
    FUi->memShow->setPlainText(Text);
    // primaryScreen() is null when there is no screen; the dialog then keeps its default position.
    if (QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
    // The dialog can be shown again after the user left the focus in the text box.
    FUi->btnOK->setFocus();
    return exec();
}

void TfrmShow::keyPressEvent(QKeyEvent* Event) {
    // OK is the cancel button too: Esc closes with OK rather than rejecting.
    if (Event->key() == Qt::Key_Escape && Event->modifiers() == Qt::NoModifier) {
        FUi->btnOK->click();
        return;
    }
    QDialog::keyPressEvent(Event);
}

void TfrmShow::btnOKClick() { accept(); }
