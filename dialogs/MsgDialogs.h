#pragma once
// The program's message boxes and window placement.
//
// ErrorMessage and InfoMessage are how the program reports to the user: a
// centred, always-on-top box titled "Error" or "Information" with one OK
// button. MessageDialogEx is the general form (own title, buttons, position,
// monitor, timeout). SafeFormat formats message texts and cannot fail.
// FitIntoWorkArea, KeepFormOnScreen and PlaceFormAt keep windows inside the
// visible work area of a monitor; the arithmetic behind them is available as
// pure functions (FitIntoRect, BoxPlacement, FormPlacement) for tests.
//
// Tests answer these boxes without showing them through dialogs/ModalSeam.h.
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>

#include <optional>
#include <variant>

class QScreen;
class QWidget;

enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// Standard buttons; member n is bit n of a TMsgDlgButtons set.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose
};
using TMsgDlgButtons = unsigned;
constexpr TMsgDlgButtons MsgButton(TMsgDlgBtn b) {
    return 1u << unsigned(b);
}
inline constexpr TMsgDlgButtons mbOKOnly = MsgButton(mbOK);
inline constexpr TMsgDlgButtons mbYesNo = MsgButton(mbYes) | MsgButton(mbNo);
inline constexpr TMsgDlgButtons mbYesNoCancel = mbYesNo | MsgButton(mbCancel);
inline constexpr TMsgDlgButtons mbOKCancel = MsgButton(mbOK) | MsgButton(mbCancel);

// On which monitor a centred box appears.
enum TDefaultMonitor { dmDesktop, dmPrimary, dmMainForm, dmActiveForm };

// Modal results.
enum TModalResult {
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

// A position whose two coordinates are negative means "centred on the screen".
inline constexpr QPoint CenterPos{-1, -1};

// One argument of SafeFormat: a text or an integer.
class TFormatArg {
public:
    TFormatArg(const QString& text) : m_value(text) {}
    TFormatArg(const char* text) : m_value(QString::fromUtf8(text)) {}
    TFormatArg(int v) : m_value(qint64(v)), m_narrow(true) {}
    TFormatArg(long v) : m_value(qint64(v)) {}
    TFormatArg(long long v) : m_value(qint64(v)) {}
    TFormatArg(unsigned v) : m_value(quint64(v)) {}
    TFormatArg(unsigned long v) : m_value(quint64(v)) {}
    TFormatArg(unsigned long long v) : m_value(quint64(v)) {}

    const std::variant<QString, qint64, quint64>& value() const { return m_value; }
    bool narrow() const { return m_narrow; } // a 32-bit signed value ("%u" wraps at 2^32)

private:
    std::variant<QString, qint64, quint64> m_value;
    bool m_narrow = false;
};

// Formats Fmt with Args: "%s" takes a text, "%d" and "%u" an integer ("%u"
// shows a negative one as unsigned), "%x" an integer in upper-case hex, "%%"
// is a percent sign; "%[index:][-][width][.precision]type" as usual. A
// placeholder that does not match its argument, too few arguments or a
// malformed placeholder give the "default"-domain text "Format error: "
// followed by Fmt unchanged. Surplus arguments are ignored.
QString SafeFormat(const QString& Fmt, const QList<TFormatArg>& Args = {});

// One monitor: its whole area and its work area (without task bars).
struct TMonitorArea {
    QRect Bounds;
    QRect WorkArea;
};

// The work area of the monitor nearest to Point.
QRect WorkAreaNearest(QPoint Point, const QList<TMonitorArea>& Monitors);

// Pulls a Width x Height window at (X, Y) inside WorkArea: past the right or
// bottom edge it moves to 20 resp. 30 pixels inside it, then left of or above
// the work area it moves to 20 pixels inside it.
void FitIntoRect(int& X, int& Y, int Width, int Height, const QRect& WorkArea);

// Where a message box of Size goes for Pos: std::nullopt means centred.
std::optional<QPoint> BoxPlacement(QPoint Pos, QSize Size, const QList<TMonitorArea>& Monitors);

// Where PlaceFormAt puts a form with Geometry (its current left, top and
// size): std::nullopt means centred.
std::optional<QPoint> FormPlacement(QRect Geometry, QPoint Pos, bool Above,
                                    const QList<TMonitorArea>& Monitors);

// The monitors of the running application.
QList<TMonitorArea> CurrentMonitors();

// FitIntoRect on the work area of the monitor nearest to (X, Y).
void FitIntoWorkArea(int& X, int& Y, int Width, int Height);

// Moves Form back inside the work area of its nearest monitor.
void KeepFormOnScreen(QWidget* Form);

// Places Form at Pos (its bottom-left corner there when Above), inside the
// work area; a negative coordinate keeps the form's current one; CenterPos
// centres it on its screen (again when it is first shown, once its final
// size is known).
void PlaceFormAt(QWidget* Form, QPoint Pos, bool Above = false);

// Makes Form the application's main form for dmMainForm (start-up calls it
// with the main window). Without one, the first visible QMainWindow counts.
void SetMainForm(QWidget* Form);

// The screen that Monitor selects for a centred window: dmActiveForm the
// screen of the active window (else of the main form), dmMainForm that of the
// main form, dmDesktop and dmPrimary the primary screen.
QScreen* ScreenForMonitor(TDefaultMonitor Monitor);

// The caption of a box of DlgType without a title of its own ("Warning",
// "Error", "Information", "Confirm", looked up in the "default" domain).
QString DialogTypeCaption(TMsgDlgType DlgType);

// Shows a message box and returns its modal result. Seconds > 0 shows it
// without blocking and closes it after that many seconds with mrOk unless a
// button was pressed first; the program's other windows stay responsive.
int MessageDialogEx(const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                    TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, QPoint Pos, int Seconds,
                    TDefaultMonitor Monitor);

// MessageDialogEx with the default button derived from Buttons: OK, else Yes,
// else Retry.
int MessageDialogAt(const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                    TMsgDlgButtons Buttons, QPoint Pos, int Seconds, TDefaultMonitor Monitor);

int InfoMessageAt(QPoint Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor);
int ErrorMessageAt(QPoint Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor);

// Centred box titled "Information" / "Error" with one OK button.
int InfoMessage(const QString& Msg, TDefaultMonitor Monitor = dmActiveForm);
int ErrorMessage(const QString& Msg, TDefaultMonitor Monitor = dmActiveForm);
