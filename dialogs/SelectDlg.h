#pragma once
// The choice dialog: a message with a type icon, freely labelled buttons
// three to a row with the cancelling button last and right-aligned, and an
// optional check box whose state comes back with the chosen button.
//
//   int r = ShowSelectDialog(title, message, mtConfirmation, fsBold,
//                            {tr("Definitely"), tr("To recycle bin")}, {}, 0, -1, {});
//   // r: -1 cancelled, else the button's index, plus 256 when the box was ticked
//
// The layout is computed by SelectDialogLayout from the measured text and the
// screen's dots per inch, so it can be checked without a window.
#include "dialogs/MsgDialogs.h"

#include <QDialog>
#include <QFlags>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

class QFontMetrics;
class QKeyEvent;
class QPushButton;

namespace Ui {
class TSelectDialog;
}

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
Q_DECLARE_FLAGS(TFontStyles, TFontStyle)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFontStyles)

// The widest line of Text in pixels as Canvas measures it; lines are cut at
// every CR LF pair, the last one included. 0 for the empty text.
int MaxLineWidth(const QString& Text, const QFontMetrics& Canvas);

// 1 plus the number of CR LF pairs in Text: a trailing CR LF adds an empty
// line, the empty text has one line.
int CountLines(const QString& Text);

// a * b / c rounded to the nearest integer, halves away from zero (0 for c == 0).
int MulDivRound(int a, int b, int c);

// What the layout needs to know of the text, the font and the screen.
struct TSelectLayoutInput {
    int Dpi = 96;           // pixels per inch of the dialog's monitor
    int FontHeight = 11;    // the message font's height in pixels
    int TextWidth = 0;      // MaxLineWidth of the message in the dialog's plain font
    int Lines = 1;          // CountLines of the message
    bool Bold = false;      // the message is shown bold: measured 5/4 wider
    int ButtonWidth = 0;    // logical pixels; 0 means 105
    int Entries = 0;        // choice buttons, without the cancelling one
    bool HasOption = false; // the check box is shown
};

// Client coordinates of everything the dialog shows.
struct TSelectLayout {
    int ClientWidth = 0;
    int ClientHeight = 0;
    int ButtonHeight = 0;
    int RowStep = 0;
    QRect Icon;
    QRect Label;
    QRect Option;         // null when there is no check box
    QList<QRect> Buttons; // Entries + 1; the last is the cancelling button
};

TSelectLayout SelectDialogLayout(const TSelectLayoutInput& In);

// The button that has the focus first: 0..Entries - 1 a choice, Entries the
// cancelling button. Positive values use their low 8 bits; beyond Entries, or
// negative, means the cancelling button.
int SelectFocusIndex(int PreSelection, int Entries);
// The check box starts ticked when PreSelection is positive and has bit 8.
bool SelectOptionTicked(int PreSelection);
// The dialog's result for the button tag Selection (-1: cancelled).
int SelectResult(int Selection, bool Ticked);

class TSelectDialog : public QDialog {
    Q_OBJECT

public:
    explicit TSelectDialog(QWidget* parent = nullptr);
    ~TSelectDialog() override;

    // Lays the dialog out for these arguments, shows it modally and returns
    // the result (see ShowSelectDialog). APos is the top-left corner;
    // CenterPos centres the dialog.
    int Execute(QPoint APos, const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                TFontStyles ACaptionFormat, const QStringList& AButtons, const QString& AOption,
                int ButtonWidth, int PreSelection, const QString& DefaultButton);

    // The buttons of the running Execute (empty otherwise).
    QList<QPushButton*> Buttons;
    // Tag of the button that closed the dialog; -1 for none or the cancelling one.
    int Selection = -1;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FormCreate();
    void ButtonClick();
    void ClearButtons();

    std::unique_ptr<Ui::TSelectDialog> ui;
    QList<QPixmap> ilIcons; // warning, error, information, confirmation
};

// The dialog of the running ShowSelectDialog call; null otherwise.
extern TSelectDialog* SelectDialog;

// Creates the choice dialog, runs Execute centred on the screen, destroys
// it and returns Execute's result: -1 when cancelled (cancelling button,
// Escape or closing the window), else the chosen button's index in AButtons
// plus 256 when the check box was ticked. An empty DefaultButton gives the
// cancelling button the translation of "Cancel"; ButtonWidth 0 means 105.
int ShowSelectDialog(const QString& ATitle, const QString& ACaption, TMsgDlgType DlgType,
                     TFontStyles ACaptionFormat, const QStringList& AButtons,
                     const QString& AOption, int ButtonWidth, int PreSelection,
                     const QString& DefaultButton);
