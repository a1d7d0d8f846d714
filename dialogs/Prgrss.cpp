/*
 * Animates and paints progress bars and reports to assistive tools whether they are busy. A timer
 * tick, or a completed run of Nudge calls, leads to DoStep, which adds the increment to the
 * position, emits the signal and requests a repaint. DoStep doesn't wrap the position:
 * TBarProgress does that while painting and turns the direction around there, so its sweep depends
 * on paints as well as steps. Colours are kept as TColor values and resolved against the palette
 * at each paint.
 */
#include "dialogs/Prgrss.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QPainter>
#include <QTimer>

QColor ColorToQColor(TColor color, const QPalette& palette) {
    switch (color) {
    case clBtnFace:
        return palette.color(QPalette::Button);
    case clBtnShadow:
        return palette.color(QPalette::Dark);
    case clBtnHighlight:
        return palette.color(QPalette::Light);
    default:
        break;
    }
    // Red sits in the low byte, so 0xA07000 becomes red 0x00, green 0x70, blue 0xA0.
    return QColor(static_cast<int>(color & 0xFF), static_cast<int>((color >> 8) & 0xFF),
                  static_cast<int>((color >> 16) & 0xFF));
}

TNudgeOutcome NudgeOutcome(int counter, int interval) {
    const int next = counter + 1;
    // With interval 10, ten calls count from 1 to 10 without a step; the eleventh reaches 11,
    // steps and starts again at 0.
    if (next > interval)
        return {0, true};
    return {next, false};
}

TBarFrame BarFrame(int position, bool forward, int width, int barWidth) {
    // Width 151 and bar width 10 give turn 139. In steps of 2 the left edge runs forward from 2 to
    // 140; position 140 then flips the direction, and the edge runs back from 139 to 1. The test
    // is >= because steps can jump over 139, and several may pass between two paints.
    const int turn = width - barWidth - 2;
    if (position >= turn) {
        position = 0;
        forward = !forward;
    }
    return {position, forward, forward ? position + 2 : turn - position};
}

// --- accessibility -----------------------------------------------------------

namespace {

// A screen reader meets the control as a progress indicator, busy while it
// moves. It shows that work goes on, not how much is done, so it offers no
// value.
class TProgressAccessible : public QAccessibleWidget {
public:
    explicit TProgressAccessible(TCustomProgress* Bar)
        : QAccessibleWidget(Bar, QAccessible::ProgressBar) {}

    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        // The cast holds because the constructor accepts only a TCustomProgress. Nudge mode counts
        // as busy too, although its timer is off.
        s.busy = static_cast<const TCustomProgress*>(widget())->Status() != psOff;
        return s;
    }
};

QAccessibleInterface* ProgressAccessible(const QString&, QObject* Object) {
    auto* bar = qobject_cast<TCustomProgress*>(Object);
    // Qt offers the factory other objects as well; null leaves those to other factories.
    return bar ? new TProgressAccessible(bar) : nullptr;
}

} // namespace

// --- TCustomProgress ---------------------------------------------------------

TCustomProgress::TCustomProgress(QWidget* parent)
    : QWidget(parent), FProgressTimer(new QTimer(this)) {
    // The local static installs the factory once, however many controls are created.
    static const bool accessible = (QAccessible::installFactory(ProgressAccessible), true);
    (void)accessible;
    // Every paint covers the whole client area.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // With a fixed policy, layouts keep the control at its sizeHint, which is m_designSize.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    resize(m_designSize);
    FProgressTimer->setInterval(FProgressInterval);
    connect(FProgressTimer, &QTimer::timeout, this, &TCustomProgress::DoStep);
}

TCustomProgress::~TCustomProgress() {
    FProgressTimer->stop();
}

void TCustomProgress::setStatus(TProgressStatus value) {
    if (value == FProgressStatus)
        return;
    const bool wasBusy = FProgressStatus != psOff;
    FProgressStatus = value;
    // Switching between psOn and psNudge sends no event, as both are busy. The new status must
    // already be stored, because a screen reader answering the event reads it through state().
    if (wasBusy != (value != psOff)) {
        QAccessible::State busy;
        // The event's flags name which states changed, not their new values, so busy is set for
        // stopping too.
        busy.busy = true;
        QAccessibleStateChangeEvent event(this, busy);
        QAccessible::updateAccessibility(&event);
    }
    if (value == psOn)
        FProgressTimer->start();
    else
        FProgressTimer->stop();
    if (value == psNudge)
        NudgeCounter = 0;
    Invalidate();
}

void TCustomProgress::Pause(bool paused) {
    if (paused)
        FProgressTimer->stop();
    else
        FProgressTimer->start();
}

void TCustomProgress::Nudge() {
    if (FProgressStatus != psNudge)
        return;
    const TNudgeOutcome outcome = NudgeOutcome(NudgeCounter, FProgressInterval);
    NudgeCounter = outcome.Counter;
    if (outcome.Step)
        DoStep();
}

void TCustomProgress::setInterval(int value) {
    if (value == FProgressInterval)
        return;
    FProgressInterval = value;
    // The same number is the timer period in milliseconds and the nudge threshold. The nudge count
    // is kept: at count 8, lowering the interval to 5 makes the next Nudge step.
    FProgressTimer->setInterval(value);
}

void TCustomProgress::setBarColor(TColor value) {
    FProgressForeColor = value;
    Invalidate();
}

void TCustomProgress::setBackColor(TColor value) {
    FProgressBackColor = value;
    Invalidate();
}

bool TCustomProgress::TimerActive() const {
    return FProgressTimer->isActive();
}

int TCustomProgress::TimerInterval() const {
    return FProgressTimer->interval();
}

void TCustomProgress::DoStep() {
    FProgressCurrent += FIncr;
    emit OnIncrement(this);
    Invalidate();
}

void TCustomProgress::Invalidate() {
    update();
}

void TCustomProgress::setDesignSize(QSize size) {
    m_designSize = size;
    resize(size);
    updateGeometry();
}

// The base control is not shown by this program; it paints a bar growing
// from the left that starts over once it has filled the width.
void TCustomProgress::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& pal = palette();
    painter.fillRect(rect(), ColorToQColor(FProgressBackColor, pal));
    const int w = width();
    if (w > 0 && FProgressCurrent > 0) {
        // The modulo allows a full bar before restarting: at width 150, position 150 fills
        // everything and 151 gives 0.
        const int filled = FProgressCurrent % (w + 1);
        painter.fillRect(QRect(0, 0, filled, height()), ColorToQColor(FProgressForeColor, pal));
    }
}

// --- TBarProgress ------------------------------------------------------------

TBarProgress::TBarProgress(QWidget* parent) : TCustomProgress(parent) {
    setDesignSize(QSize(151, 11));
    setBarColor(0xA07000);
    setBackColor(clBtnFace);
}

void TBarProgress::Reset() {
    FProgressCurrent = 0;
    FBarFwd = true;
    Invalidate();
}

void TBarProgress::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    const QPalette& pal = palette();
    QPainter painter(this);

    // A transparent bar takes its own colour, which Qt inherits from the
    // parent's palette unless someone set one on the control.
    const QColor brush = FTrans ? pal.color(QPalette::Window) : ColorToQColor(BackColor(), pal);
    painter.fillRect(rect(), brush);
    painter.setPen(QPen(ColorToQColor(clBtnShadow, pal), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRect(0, 0, w - 1, h - 1));

    if (!FFlat) {
        // Light right and bottom edges for a sunken look; each line leaves
        // out its end point, so the bottom-left corner stays in shadow.
        painter.setPen(QPen(ColorToQColor(clBtnHighlight, pal), 1));
        painter.drawLine(w - 1, 0, w - 1, h - 2);
        painter.drawLine(w - 1, h - 1, 1, h - 1);
    }

    const TBarFrame frame = BarFrame(FProgressCurrent, FBarFwd, w, FBarWidth);
    // Painting stores the wrapped position and direction back; otherwise the turn would be found
    // afresh at every paint and the bar would never travel back.
    FProgressCurrent = frame.Position;
    FBarFwd = frame.Forward;
    if (FBarWidth > 0 && h > 4)
        painter.fillRect(QRect(frame.Left, 2, FBarWidth, h - 4), ColorToQColor(BarColor(), pal));
}
