#include "dialogs/SelectDlg.h"

#include "common/Catalogue.h"
#include "ui_SelectDlg.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

#include <algorithm>
#include <cstdlib>

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

QString dialogsText(const char* text) {
    return DGetText(QStringLiteral("dialogs"), QString::fromUtf8(text));
}

} // namespace

TSelectDialog* SelectDialog = nullptr;

int MaxLineWidth(const QString& Text, const QFontMetrics& Canvas) {
    // The size text drawing needs, not the rounded sum of advances: a label
    // exactly as wide as the latter may wrap its last word away.
    int widest = 0;
    for (const QString& line : Text.split(kLineBreak))
        widest = std::max(widest, Canvas.size(0, line).width());
    return widest;
}

int CountLines(const QString& Text) {
    return 1 + int(Text.count(kLineBreak));
}

int MulDivRound(int a, int b, int c) {
    if (c == 0)
        return 0;
    const long long n = static_cast<long long>(a) * b;
    long long q = n / c;
    const long long r = n % c;
    if (2 * std::llabs(r) >= std::llabs(static_cast<long long>(c)))
        q += ((n < 0) != (c < 0)) ? -1 : 1;
    return static_cast<int>(q);
}

TSelectLayout SelectDialogLayout(const TSelectLayoutInput& In) {
    const auto S = [&In](int v) { return MulDivRound(v, In.Dpi, 96); };
    TSelectLayout out;

    const int bw = S(In.ButtonWidth == 0 ? 105 : In.ButtonWidth);
    int W = S(70) + 3 * bw;
    const int L = S(50);
    const int M = S(10);

    const int tw = In.Bold ? MulDivRound(In.TextWidth, 5, 4) : In.TextWidth;
    const int lh = MulDivRound(In.FontHeight, 12, 10);
    const int labelTop = S(10);
    const int labelHeight = lh * std::max(1, In.Lines);
    int labelWidth = W - L - M;
    if (labelWidth <= tw) {
        // The message is wider than three buttons: the dialog grows to fit it.
        labelWidth = tw;
        W = tw + L + M;
    }
    out.Label = QRect(L, labelTop, labelWidth, labelHeight);
    out.Icon = QRect(S(5), S(15), S(32), S(32));

    int y = labelTop + labelHeight + 15;
    out.ButtonHeight = MulDivRound(In.FontHeight, 24, 10);
    out.RowStep = MulDivRound(out.ButtonHeight, 30, 26);

    if (In.HasOption) {
        const int optionHeight = S(26);
        out.Option = QRect(L, y - 5, W - L - 10, optionHeight);
        y += optionHeight;
    }

    // Three columns 5 pixels apart, ending 10 pixels before the right edge;
    // the last row is right-aligned and ends with the cancelling button.
    const int e = std::max(0, In.Entries);
    const int step = bw + 5;
    const int x0 = W - 3 * step - 5;
    for (int r = 0; r < e / 3; ++r) {
        for (int c = 0; c < 3; ++c)
            out.Buttons.append(QRect(x0 + c * step, y, bw, out.ButtonHeight));
        y += out.RowStep;
    }
    const int k = e % 3 + 1;
    for (int i = 0; i < k; ++i)
        out.Buttons.append(QRect(x0 + (3 - k + i) * step, y, bw, out.ButtonHeight));

    out.ClientWidth = W;
    out.ClientHeight = y + out.RowStep + 5;
    return out;
}

int SelectFocusIndex(int PreSelection, int Entries) {
    int index = PreSelection;
    if (index > 0) {
        index &= 0xFF;
        if (index > Entries)
            index = -1;
    }
    return index < 0 ? Entries : index;
}

bool SelectOptionTicked(int PreSelection) {
    return PreSelection > 0 && (PreSelection & 256);
}

int SelectResult(int Selection, bool Ticked) {
    return Selection >= 0 && Ticked ? Selection + 256 : Selection;
}

// --- TSelectDialog -----------------------------------------------------------

TSelectDialog::TSelectDialog(QWidget* parent) : QDialog(parent), ui(new Ui::TSelectDialog) {
    ui->setupUi(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    FormCreate();
}

TSelectDialog::~TSelectDialog() = default;

void TSelectDialog::FormCreate() {
    setWindowTitle(dialogsText("Dialog"));
    // Indexed by the dialog type: warning, error, information, confirmation.
    const QStyle::StandardPixmap kinds[] = {
        QStyle::SP_MessageBoxWarning, QStyle::SP_MessageBoxCritical,
        QStyle::SP_MessageBoxInformation, QStyle::SP_MessageBoxQuestion};
    for (QStyle::StandardPixmap kind : kinds)
        ilIcons.append(style()->standardIcon(kind, nullptr, this).pixmap(32, 32));
}

int TSelectDialog::Execute(QPoint APos, const QString& ATitle, const QString& ACaption,
                           TMsgDlgType DlgType, TFontStyles ACaptionFormat,
                           const QStringList& AButtons, const QString& AOption, int ButtonWidth,
                           int PreSelection, const QString& DefaultButton) {
    // The generated buttons live for this call only, however it ends.
    struct ButtonsGuard {
        TSelectDialog* dialog;
        ~ButtonsGuard() { dialog->ClearButtons(); }
    } guard{this};
    ClearButtons();

    PlaceFormAt(this, APos, false);
    setWindowTitle(ATitle);

    QFont captionFont = font();
    captionFont.setBold(ACaptionFormat.testFlag(fsBold));
    captionFont.setItalic(ACaptionFormat.testFlag(fsItalic));
    captionFont.setUnderline(ACaptionFormat.testFlag(fsUnderline));
    captionFont.setStrikeOut(ACaptionFormat.testFlag(fsStrikeOut));

    TSelectLayoutInput in;
    const QScreen* where = screen();
    in.Dpi = where ? qRound(where->logicalDotsPerInch()) : 96;
    in.FontHeight = QFontInfo(captionFont).pixelSize();
    // Measured in the dialog's own (plain) font; a bold message is widened by rule.
    in.TextWidth = MaxLineWidth(ACaption, fontMetrics());
    in.Lines = CountLines(ACaption);
    in.Bold = ACaptionFormat.testFlag(fsBold);
    in.ButtonWidth = ButtonWidth;
    in.Entries = int(AButtons.size());
    in.HasOption = !AOption.isEmpty();
    const TSelectLayout layout = SelectDialogLayout(in);

    ui->lbCaption->setFont(captionFont);
    ui->lbCaption->setGeometry(layout.Label);
    QString shown = ACaption;
    ui->lbCaption->setText(shown.replace(kLineBreak, QStringLiteral("\n")));
    setFixedSize(layout.ClientWidth, layout.ClientHeight);

    ui->cbOption->setChecked(false);
    if (in.HasOption) {
        ui->cbOption->setGeometry(layout.Option);
        ui->cbOption->setText(AOption);
        if (PreSelection > 0)
            ui->cbOption->setChecked(SelectOptionTicked(PreSelection));
        ui->cbOption->show();
    } else {
        ui->cbOption->hide();
    }

    if (DlgType == mtCustom || int(DlgType) < 0 || int(DlgType) >= ilIcons.size()) {
        ui->imgIcon->hide();
    } else {
        ui->imgIcon->clear();
        ui->imgIcon->setGeometry(layout.Icon);
        ui->imgIcon->setPixmap(ilIcons.at(int(DlgType)));
        ui->imgIcon->show();
    }

    const int n = int(layout.Buttons.size());
    for (int m = 0; m < n; ++m) {
        const bool cancelling = m == n - 1;
        QString caption = cancelling ? DefaultButton : AButtons.at(m);
        if (cancelling && caption.isEmpty())
            caption = dialogsText("Cancel");
        auto* button = new QPushButton(caption, this);
        button->setObjectName(cancelling ? QStringLiteral("btnCancel")
                                         : QStringLiteral("btnChoice%1").arg(m));
        button->setProperty("Tag", cancelling ? -1 : m);
        button->setGeometry(layout.Buttons.at(m));
        button->setFocusPolicy(Qt::StrongFocus);
        // Enter presses whichever button has the focus (keyPressEvent), so
        // no button may become the dialog's default.
        button->setAutoDefault(false);
        button->setDefault(false);
        connect(button, &QPushButton::clicked, this, &TSelectDialog::ButtonClick);
        if (!Buttons.isEmpty())
            setTabOrder(Buttons.last(), button);
        Buttons.append(button);
    }
    if (in.HasOption)
        setTabOrder(Buttons.last(), ui->cbOption);

    // Placed again now that the final size is known: the first placement
    // saw the form's previous size, and both centring and pulling the dialog
    // back inside the work area depend on it.
    PlaceFormAt(this, APos, false);

    Selection = -1;
    Buttons.at(SelectFocusIndex(PreSelection, in.Entries))->setFocus(Qt::OtherFocusReason);

    exec();
    return SelectResult(Selection, ui->cbOption->isChecked());
}

void TSelectDialog::ButtonClick() {
    if (const QObject* button = sender())
        Selection = button->property("Tag").toInt();
    accept();
}

void TSelectDialog::ClearButtons() {
    qDeleteAll(Buttons);
    Buttons.clear();
}

void TSelectDialog::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused && Buttons.contains(focused))
            focused->click();
        event->accept();
        return;
    }
    // Escape rejects the dialog; Selection stays -1, as for the cancelling button.
    QDialog::keyPressEvent(event);
}

int ShowSelectDialog(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const QStringList& AButtons,
                     const QString& AOption, int ButtonWidth, int PreSelection,
                     const QString& DefaultButton) {
    // A dialog of its own for every call: a call nested in a running one
    // (from a timer, say) must not reuse or destroy the dialog that is open.
    TSelectDialog* const outer = SelectDialog;
    struct Restore {
        TSelectDialog* previous;
        ~Restore() { SelectDialog = previous; }
    } restore{outer};
    try {
        auto dialog = std::make_unique<TSelectDialog>();
        SelectDialog = dialog.get();
        return dialog->Execute(CenterPos, ATitle, ACaption, DlgType, ACaptionFormat, AButtons,
                               AOption, ButtonWidth, PreSelection, DefaultButton);
    } catch (...) {
        return -1;
    }
}
