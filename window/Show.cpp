#include "window/Show.h"

#include "ui_Show.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QScreen>

namespace {

bool HasEvenAdvances(const QFont& Font) {
    const QFontMetrics Metrics(Font);
    return Metrics.horizontalAdvance(u'i') == Metrics.horizontalAdvance(u'W');
}

// The system's fixed-pitch font. Where the platform names none that really
// is (no desktop theme), a typewriter face from the font database.
QFont FixedPitchFont() {
    QFont Font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    if (!HasEvenAdvances(Font)) {
        Font.setFamilies({QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                          QStringLiteral("monospace")});
        Font.setStyleHint(QFont::TypeWriter);
        Font.setFixedPitch(true);
    }
    return Font;
}

} // namespace

TfrmShow::TfrmShow(QWidget* Parent) : QDialog(Parent), FUi(std::make_unique<Ui::TfrmShow>()) {
    FUi->setupUi(this);
    FUi->memShow->setFont(FixedPitchFont());
    connect(FUi->btnOK, &QPushButton::clicked, this, &TfrmShow::btnOKClick);
    FUi->btnOK->setFocus();
}

TfrmShow::~TfrmShow() = default;

QPlainTextEdit* TfrmShow::memShow() const {
    return FUi->memShow;
}

int TfrmShow::ShowText(const QString& Text) {
    FUi->memShow->setPlainText(Text);
    if (QScreen* Screen = QGuiApplication::primaryScreen()) {
        QRect Frame = frameGeometry();
        Frame.moveCenter(Screen->availableGeometry().center());
        move(Frame.topLeft());
    }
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

void TfrmShow::btnOKClick() {
    accept();
}
