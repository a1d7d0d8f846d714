/*
 * Formats messages, places windows on the monitors and shows message boxes that return a modal
 * result. Short calls such as ErrorMessage go through MessageDialogAt, which picks the default
 * button, to MessageDialogEx, which first lets an installed hook answer and otherwise builds a
 * TMessageForm and waits for a button, a close or the time limit. The placement arithmetic works
 * on plain rectangles and monitor lists, and CurrentMonitors supplies the real ones. Exceptions
 * end at the edge: SafeFormat turns them into an error text, MessageDialogEx into mrNone.
 */
#include "dialogs/MsgDialogs.h"

#include "common/Catalogue.h"
#include "dialogs/ModalSeam.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QShowEvent>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <memory>

// ---------------------------------------------------------------- SafeFormat

namespace {

// Thrown when format and arguments do not match. It carries no detail, since SafeFormat reports
// only the format string.
struct FormatError {};

// Only widens: text longer than width comes back whole.
QString pad(const QString& text, int width, bool left) {
    if (width <= text.size())
        return text;
    const QString fill(width - text.size(), QLatin1Char(' '));
    return left ? text + fill : fill + text;
}

// Works on an unsigned magnitude and a sign flag, so precision counts digits only and the minus
// goes in front: -5 with precision 3 gives -005.
QString integerText(const TFormatArg& arg, QChar type, int precision) {
    const auto& v = arg.value();
    bool negative = false;
    quint64 magnitude = 0;
    if (const auto* s = std::get_if<qint64>(&v)) {
        // For %x, -1 becomes FFFFFFFF from a narrow argument and FFFFFFFFFFFFFFFF from a wide one.
        if (*s < 0 && type != QLatin1Char('d')) {
            // "%u" and "%x" show the two's complement of the argument's width.
            magnitude = arg.narrow() ? quint64(quint32(qint32(*s))) : quint64(*s);
        } else if (*s < 0) {
            negative = true;
            // Unsigned subtraction from zero also covers the smallest qint64, whose signed
            // negation would overflow.
            magnitude = quint64(0) - quint64(*s);
        } else {
            magnitude = quint64(*s);
        }
    } else if (const auto* u = std::get_if<quint64>(&v)) {
        magnitude = *u;
    } else {
        throw FormatError{};
    }
    QString digits = type == QLatin1Char('x') ? QString::number(magnitude, 16).toUpper()
                                              : QString::number(magnitude);
    if (precision > digits.size())
        digits.prepend(QString(precision - digits.size(), QLatin1Char('0')));
    return negative ? QLatin1Char('-') + digits : digits;
}

// Reads a run of digits or "*" (taken from the arguments) at pos.
int readNumber(const QString& fmt, qsizetype& pos, const QList<TFormatArg>& args, int& next) {
    // The asterisk uses up one argument, which must be an integer. Its value is held to 0..100000,
    // so a negative width counts as 0 and a huge one cannot demand a huge string.
    if (pos < fmt.size() && fmt[pos] == QLatin1Char('*')) {
        ++pos;
        if (next >= args.size())
            throw FormatError{};
        const auto* s = std::get_if<qint64>(&args[next].value());
        const auto* u = std::get_if<quint64>(&args[next].value());
        ++next;
        if (s)
            return int(std::clamp<qint64>(*s, 0, 100000));
        if (u)
            return int(std::min<quint64>(*u, 100000));
        throw FormatError{};
    }
    qint64 n = 0;
    // isDigit also accepts digits of other scripts, for which subtracting '0' would give a wrong
    // number.
    while (pos < fmt.size() && fmt[pos].isDigit() && fmt[pos].unicode() < 128) {
        // Capping after each digit keeps n * 10 from overflowing, however long the run is.
        n = std::min<qint64>(n * 10 + (fmt[pos].unicode() - '0'), 100000);
        ++pos;
    }
    return int(n);
}

// Scans once from left to right; next is the argument that the following specifier takes. An index
// moves it for good: with arguments A, B and C, "%1:s %s" gives "B C". Arguments left over at the
// end are ignored.
QString format(const QString& fmt, const QList<TFormatArg>& args) {
    QString out;
    int next = 0;
    qsizetype pos = 0;
    while (pos < fmt.size()) {
        const QChar c = fmt[pos++];
        if (c != QLatin1Char('%')) {
            out += c;
            continue;
        }
        if (pos >= fmt.size())
            throw FormatError{};
        if (fmt[pos] == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++pos;
            continue;
        }
        // [index ":"] ["-"] [width] ["." precision] type
        int number = -1;
        // A leading number can be an index or a width, and only a colon after it tells which. In
        // "%2:5d" the 2 is the index and 5 the width; in "%5d" the 5 is kept as the width.
        if (fmt[pos] == QLatin1Char('*') || (fmt[pos].isDigit() && fmt[pos].unicode() < 128))
            number = readNumber(fmt, pos, args, next);
        if (number >= 0 && pos < fmt.size() && fmt[pos] == QLatin1Char(':')) {
            next = number;
            ++pos;
            number = -1;
        }
        bool left = false;
        // A minus counts only in front of the width. In "%5-d" it is taken as the type and the
        // format fails.
        if (number < 0 && pos < fmt.size() && fmt[pos] == QLatin1Char('-')) {
            left = true;
            ++pos;
        }
        int width = number;
        if (width < 0 && pos < fmt.size() &&
            (fmt[pos] == QLatin1Char('*') || (fmt[pos].isDigit() && fmt[pos].unicode() < 128)))
            width = readNumber(fmt, pos, args, next);
        // -1 means that no precision was given. A dot without digits reads as 0, which leaves
        // nothing of a string.
        int precision = -1;
        if (pos < fmt.size() && fmt[pos] == QLatin1Char('.')) {
            ++pos;
            precision = readNumber(fmt, pos, args, next);
        }
        if (pos >= fmt.size())
            throw FormatError{};
        const QChar type = fmt[pos++].toLower();
        if (next >= args.size())
            throw FormatError{};
        const TFormatArg& arg = args[next++];
        QString text;
        if (type == QLatin1Char('s')) {
            const auto* s = std::get_if<QString>(&arg.value());
            if (!s)
                throw FormatError{};
            text = precision >= 0 ? s->left(precision) : *s;
        } else if (type == QLatin1Char('d') || type == QLatin1Char('u') ||
                   type == QLatin1Char('x')) {
            text = integerText(arg, type, precision);
        } else {
            throw FormatError{}; // a type this program has no arguments for
        }
        out += pad(text, std::max(width, 0), left);
    }
    return out;
}

} // namespace

QString SafeFormat(const QString& Fmt, const QList<TFormatArg>& Args) {
    try {
        return format(Fmt, Args);
    } catch (...) {
        return GetText(QStringLiteral("Format error: ")) + Fmt;
    }
}

// ----------------------------------------------------------------- placement

namespace {

// Squared distance from a point to a rectangle (0 inside).
qint64 distanceSquared(QPoint p, const QRect& r) {
    // right() and bottom() are the last pixels inside, so x = 1920 is one pixel away from a
    // 1920-wide screen that starts at 0. The 64-bit type keeps the squares from overflowing.
    const qint64 dx =
        p.x() < r.left() ? r.left() - p.x() : (p.x() > r.right() ? p.x() - r.right() : 0);
    const qint64 dy =
        p.y() < r.top() ? r.top() - p.y() : (p.y() > r.bottom() ? p.y() - r.bottom() : 0);
    return dx * dx + dy * dy;
}

} // namespace

// Distance is measured to the whole screen but the work area is returned, so a point on a taskbar
// still selects that screen. On a tie the earlier monitor stays, because only a smaller distance
// replaces it.
QRect WorkAreaNearest(QPoint Point, const QList<TMonitorArea>& Monitors) {
    if (Monitors.isEmpty())
        return QRect(0, 0, 1024, 768); // no screen at all: a sane default
    const TMonitorArea* best = &Monitors.first();
    qint64 bestDistance = std::numeric_limits<qint64>::max();
    for (const TMonitorArea& m : Monitors) {
        const qint64 d = distanceSquared(Point, m.Bounds);
        if (d < bestDistance) {
            bestDistance = d;
            best = &m;
        }
    }
    return best->WorkArea;
}

void FitIntoRect(int& X, int& Y, int Width, int Height, const QRect& WorkArea) {
    // Right and bottom are the first pixels outside the work area.
    const int left = WorkArea.x();
    const int top = WorkArea.y();
    const int right = WorkArea.x() + WorkArea.width();
    const int bottom = WorkArea.y() + WorkArea.height();
    // The left edge is checked after the right one, so a window too wide for the area keeps its
    // left edge visible. In an area from 0 to 1920, X = 1800 with width 400 becomes 1500; with
    // width 2000 it becomes -100 and then 20.
    if (X + Width > right)
        X = right - Width - 20;
    if (X < left)
        X = left + 20;
    if (Y + Height > bottom)
        Y = bottom - Height - 30;
    if (Y < top)
        Y = top + 20;
}

// No value means that the caller should centre the box, which takes two negative coordinates. A
// single negative one is a real position: on one screen starting at 0, x = -5 is moved to 20.
std::optional<QPoint> BoxPlacement(QPoint Pos, QSize Size, const QList<TMonitorArea>& Monitors) {
    if (Pos.x() < 0 && Pos.y() < 0)
        return std::nullopt;
    int x = Pos.x();
    int y = Pos.y();
    FitIntoRect(x, y, Size.width(), Size.height(), WorkAreaNearest(QPoint(x, y), Monitors));
    return QPoint(x, y);
}

// Unlike in BoxPlacement, a single negative coordinate stands for the form's present x or y. Above
// lifts the form by its height: y = 500 with height 200 gives 300, so the form ends where the
// given y begins. The monitor is chosen after that shift.
std::optional<QPoint> FormPlacement(QRect Geometry, QPoint Pos, bool Above,
                                    const QList<TMonitorArea>& Monitors) {
    if (Pos.x() < 0 && Pos.y() < 0)
        return std::nullopt;
    int x = Pos.x() < 0 ? Geometry.x() : Pos.x();
    int y = Pos.y() < 0 ? Geometry.y() : Pos.y();
    if (Above)
        y -= Geometry.height();
    FitIntoRect(x, y, Geometry.width(), Geometry.height(), WorkAreaNearest(QPoint(x, y), Monitors));
    return QPoint(x, y);
}

// Read anew on each call, so screens added or removed in the meantime are taken into account.
QList<TMonitorArea> CurrentMonitors() {
    QList<TMonitorArea> monitors;
    for (QScreen* screen : QGuiApplication::screens())
        monitors.append({screen->geometry(), screen->availableGeometry()});
    return monitors;
}

void FitIntoWorkArea(int& X, int& Y, int Width, int Height) {
    FitIntoRect(X, Y, Width, Height, WorkAreaNearest(QPoint(X, Y), CurrentMonitors()));
}

namespace {

// A window is measured with title bar and borders, because move() positions its frame; a child
// widget has none.
QRect outerGeometry(const QWidget* w) {
    // Before the first show the frame is unknown and equals the geometry.
    return w->isWindow() ? w->frameGeometry() : w->geometry();
}

// A null screen means the widget's own, then the primary one. With neither, the widget stays where
// it is.
void centreOn(QWidget* w, QScreen* screen) {
    if (!screen)
        screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = outerGeometry(w);
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

// Centres a form again when it is first shown, once layouts have given it
// its final size (what "centred on the screen" means for a form placed
// before it is shown).
class CentreOnShow : public QObject {
public:
    // Found again by this name (the class has no meta-object of its own, so a
    // typed look-up would match any child).
    static constexpr const char* Name = "velmoraCentreOnShow";
    // The form owns the watcher, so it also goes away with a form that is never shown.
    explicit CentreOnShow(QWidget* form) : QObject(form) {
        setObjectName(QLatin1String(Name));
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched == parent()) {
            auto* form = static_cast<QWidget*>(watched);
            // Once the filter is off, later shows leave the position alone. The object is still
            // running its own filter here, hence deleteLater instead of delete.
            form->removeEventFilter(this);
            centreOn(form, nullptr);
            deleteLater();
        }
        return false;
    }
};

} // namespace

void KeepFormOnScreen(QWidget* Form) {
    if (!Form)
        return;
    const QRect g = outerGeometry(Form);
    int x = g.x();
    int y = g.y();
    FitIntoWorkArea(x, y, g.width(), g.height());
    Form->move(x, y);
}

void PlaceFormAt(QWidget* Form, QPoint Pos, bool Above) {
    if (!Form)
        return;
    const auto placed = FormPlacement(outerGeometry(Form), Pos, Above, CurrentMonitors());
    if (!placed) {
        centreOn(Form, nullptr);
        // A visible form gets no watcher, as its first show is past. The look-up keeps repeated
        // calls on a hidden form from adding a second one.
        if (!Form->isVisible() && !Form->findChild<QObject*>(QLatin1String(CentreOnShow::Name),
                                                             Qt::FindDirectChildrenOnly))
            new CentreOnShow(Form);
        return;
    }
    Form->move(*placed);
}

namespace {
// The QPointer becomes null when the form is destroyed, so the slot cannot dangle.
QPointer<QWidget>& mainFormSlot() {
    static QPointer<QWidget> form;
    return form;
}

// Takes the first visible QMainWindow when no form is registered or the registered one is hidden.
QWidget* mainForm() {
    if (QWidget* form = mainFormSlot(); form && form->isVisible())
        return form;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w))
            return w;
    return nullptr;
}
} // namespace

void SetMainForm(QWidget* Form) {
    mainFormSlot() = Form;
}

QScreen* ScreenForMonitor(TDefaultMonitor Monitor) {
    QScreen* primary = QGuiApplication::primaryScreen();
    const auto screenOf = [](QWidget* w) -> QScreen* { return w ? w->screen() : nullptr; };
    switch (Monitor) {
    case dmDesktop:
    case dmPrimary:
        return primary;
    case dmMainForm:
        if (QScreen* s = screenOf(mainForm()))
            return s;
        return primary;
    // activeWindow is null while another program has the focus; the main form's screen then stands
    // in, and after it the primary one.
    case dmActiveForm:
        if (QScreen* s = screenOf(QApplication::activeWindow()))
            return s;
        if (QScreen* s = screenOf(mainForm()))
            return s;
        return primary;
    }
    return primary;
}

QString DialogTypeCaption(TMsgDlgType DlgType) {
    switch (DlgType) {
    case mtWarning:
        return GetText(QStringLiteral("Warning"));
    case mtError:
        return GetText(QStringLiteral("Error"));
    case mtInformation:
        return GetText(QStringLiteral("Information"));
    case mtConfirmation:
        return GetText(QStringLiteral("Confirm"));
    case mtCustom:
        break;
    }
    // A custom box has no type word and shows the program's name instead.
    return QGuiApplication::applicationDisplayName();
}

// ------------------------------------------------------------- message boxes

namespace {

// The message box: placed and widened for its title when it is shown, when
// its final size is known and before the window system maps it.
class TMessageForm : public QMessageBox {
public:
    TMessageForm(QWidget* parent, std::optional<QPoint> pos, QScreen* screen, QString ownTitle)
        : QMessageBox(parent), m_pos(pos), m_screen(screen), m_ownTitle(std::move(ownTitle)) {}

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event); // fixes the box's size
        // Spontaneous shows come from the window system, for instance when a minimised window is
        // restored. m_placed limits placing to the first show, so a box that the user has moved is
        // not pulled back.
        if (!event->spontaneous() && !m_placed) {
            m_placed = true;
            place();
            widenForTitle();
        }
    }

    bool event(QEvent* e) override {
        const bool result = QMessageBox::event(e);
        // Qt recomputes the size on layout changes; keep the title's width.
        if (e->type() == QEvent::LayoutRequest && m_placed)
            widenForTitle();
        return result;
    }

private:
    void place() {
        const QSize size = frameGeometry().size();
        const auto at = BoxPlacement(m_pos.value_or(CenterPos), size, CurrentMonitors());
        if (at) {
            move(*at);
            return;
        }
        centreOn(this, m_screen.isNull() ? nullptr : m_screen.data());
    }

    // The position is not computed again: a widened box keeps its left edge.
    void widenForTitle() {
        if (m_ownTitle.isEmpty())
            return;
        // Measured in the box's own font, with 50 pixels added.
        const int wanted = fontMetrics().horizontalAdvance(m_ownTitle) + 50;
        // The width only grows. A layout request caused by this call finds the box wide enough,
        // which ends the cycle.
        if (wanted > width())
            setFixedWidth(wanted);
    }

    std::optional<QPoint> m_pos;
    // Null if the screen is removed before the box is shown; place then centres on the box's own
    // screen.
    QPointer<QScreen> m_screen;
    // The title as the caller gave it. It is empty when the type caption is shown, and the box is
    // then not widened.
    QString m_ownTitle;
    bool m_placed = false;
};

QMessageBox::Icon iconFor(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return QMessageBox::Warning;
    case mtError:
        return QMessageBox::Critical;
    case mtInformation:
        return QMessageBox::Information;
    case mtConfirmation:
        return QMessageBox::Question;
    case mtCustom:
        break;
    }
    return QMessageBox::NoIcon;
}

// NoButton as standard makes MessageDialogEx add a button with its own text; result is what the
// caller gets in either case.
struct ButtonKind {
    QMessageBox::StandardButton standard;
    int result;
};

ButtonKind buttonKind(TMsgDlgBtn b) {
    switch (b) {
    case mbYes:
        return {QMessageBox::Yes, mrYes};
    case mbNo:
        return {QMessageBox::No, mrNo};
    case mbOK:
        return {QMessageBox::Ok, mrOk};
    case mbCancel:
        return {QMessageBox::Cancel, mrCancel};
    case mbAbort:
        return {QMessageBox::Abort, mrAbort};
    case mbRetry:
        return {QMessageBox::Retry, mrRetry};
    case mbIgnore:
        return {QMessageBox::Ignore, mrIgnore};
    case mbAll:
        return {QMessageBox::NoButton, mrAll}; // Qt has no "All" button
    case mbNoToAll:
        return {QMessageBox::NoToAll, mrNoToAll};
    case mbYesToAll:
        return {QMessageBox::YesToAll, mrYesToAll};
    case mbHelp:
        return {QMessageBox::Help, mrHelp};
    case mbClose:
        return {QMessageBox::Close, mrClose};
    }
    return {QMessageBox::NoButton, mrNone};
}

} // namespace

// Returns the result of the pressed button, mrCancel when the box is closed without one, and mrOk
// when Seconds run out. mrNone means that no box could be shown, for lack of an application object
// or because of an exception.
int MessageDialogEx(const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                    TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton, QPoint Pos, int Seconds,
                    TDefaultMonitor Monitor) {
    try {
        const QString title = Title.isEmpty() ? DialogTypeCaption(DlgType) : Title;
        TModalRequest request{title, Msg,     int(DlgType), Buttons, int(DefaultButton),
                              Pos,   Seconds, int(Monitor)};
        // Asked before the application check, so a hook can answer without an application object.
        if (const auto answer = AnswerModal(request))
            return *answer;
        if (!qApp)
            return mrNone;

        const bool centred = Pos.x() < 0 && Pos.y() < 0;
        // The active window is the parent and may be destroyed, together with the box, while the
        // event loops below run; the QPointer shows when that has happened.
        QPointer<TMessageForm> box = new TMessageForm(
            QApplication::activeWindow(), centred ? std::nullopt : std::optional<QPoint>(Pos),
            ScreenForMonitor(Monitor), Title);
        // The box lives for this call only, also when an error passes through.
        const auto destroy = qScopeGuard([&box] { delete box.data(); });
        box->setWindowTitle(title);
        // Messages carry file names from outside; never read them as markup.
        box->setTextFormat(Qt::PlainText);
        box->setText(Msg);
        box->setIcon(iconFor(DlgType));
        box->setWindowFlag(Qt::WindowStaysOnTopHint, true);

        QHash<QAbstractButton*, int> results;
        // Steps through the enumeration by value, so mbYes to mbClose must stay consecutive.
        for (int b = mbYes; b <= mbClose; ++b) {
            if (!(Buttons & MsgButton(TMsgDlgBtn(b))))
                continue;
            const ButtonKind kind = buttonKind(TMsgDlgBtn(b));
            QAbstractButton* button =
                kind.standard != QMessageBox::NoButton
                    ? box->addButton(kind.standard)
                    : box->addButton(GetText(QStringLiteral("&All")), QMessageBox::YesRole);
            results.insert(button, kind.result);
            // When DefaultButton is not among Buttons, no default is set here and the choice is
            // left to Qt.
            if (b == DefaultButton)
                if (auto* push = qobject_cast<QPushButton*>(button))
                    box->setDefaultButton(push);
        }

        int pressed = mrNone;
        QObject::connect(
            box.data(), &QMessageBox::buttonClicked, box.data(),
            [&](QAbstractButton* button) { pressed = results.value(button, mrCancel); });

        // Zero or less means no time limit: exec returns when the box is closed.
        if (Seconds <= 0) {
            box->exec();
            if (!box)
                return mrCancel;
            // Escape or the close box can select a button without a buttonClicked signal, so
            // clickedButton is asked as well.
            if (pressed == mrNone && box->clickedButton())
                pressed = results.value(box->clickedButton(), mrCancel);
            return pressed == mrNone ? mrCancel : pressed;
        }

        // A timed box holds up only this call. Other windows stay usable, and their handlers can
        // run while it waits.
        box->setModal(false);
        box->show();
        // A round lasts about 100 ms, so Seconds = 3 gives 30 rounds. Rounds are counted rather
        // than time, which makes the limit approximate.
        for (int round = 0; round < Seconds * 10 && pressed == mrNone && box && box->isVisible();
             ++round) {
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            // processEvents may have delivered the click or closed the box, so this is tested
            // again before waiting.
            if (pressed != mrNone || !box || !box->isVisible())
                break;
            QEventLoop wait;
            QTimer::singleShot(100, &wait, &QEventLoop::quit);
            // A click or a close ends the round at once instead of after the full 100 ms. With
            // wait as receiver, the connections end with the round.
            QObject::connect(box.data(), &QMessageBox::buttonClicked, &wait, &QEventLoop::quit);
            QObject::connect(box.data(), &QDialog::finished, &wait, &QEventLoop::quit);
            wait.exec();
        }
        // A recorded button counts first, whatever has become of the box since.
        if (pressed != mrNone)
            return pressed;
        if (box && !box->isVisible()) {
            // Closed by the window system (close box): its escape button, if any.
            return box->clickedButton() ? results.value(box->clickedButton(), mrCancel) : mrCancel;
        }
        if (box)
            box->close();
        return mrOk;
    } catch (...) {
        return mrNone;
    }
}

int MessageDialogAt(const QString& Title, const QString& Msg, TMsgDlgType DlgType,
                    TMsgDlgButtons Buttons, QPoint Pos, int Seconds, TDefaultMonitor Monitor) {
    // OK goes before Yes, and Yes before Retry. If Buttons lacks Retry too, MessageDialogEx finds
    // no match and sets no default.
    TMsgDlgBtn def = mbRetry;
    if (Buttons & MsgButton(mbOK))
        def = mbOK;
    else if (Buttons & MsgButton(mbYes))
        def = mbYes;
    return MessageDialogEx(Title, Msg, DlgType, Buttons, def, Pos, Seconds, Monitor);
}

// Seconds is 0 here and in ErrorMessageAt, so both wait without a time limit.
int InfoMessageAt(QPoint Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor) {
    return MessageDialogAt(Title, Msg, mtInformation, mbOKOnly, Pos, 0, Monitor);
}

int ErrorMessageAt(QPoint Pos, const QString& Title, const QString& Msg, TDefaultMonitor Monitor) {
    return MessageDialogAt(Title, Msg, mtError, mbOKOnly, Pos, 0, Monitor);
}

// The empty title makes MessageDialogEx use the caption of the type.
int InfoMessage(const QString& Msg, TDefaultMonitor Monitor) {
    return InfoMessageAt(CenterPos, QString(), Msg, Monitor);
}

int ErrorMessage(const QString& Msg, TDefaultMonitor Monitor) {
    return ErrorMessageAt(CenterPos, QString(), Msg, Monitor);
}
