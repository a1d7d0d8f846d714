#pragma once
// Self-painted, timer-driven progress controls.
//
// TCustomProgress holds what every such control shares: its two colours, an
// animation position that a QTimer advances (or, in nudge mode, calls of
// Nudge), and an increment notification. TBarProgress is the activity bar:
// a short bar that sweeps back and forth while the timer runs, as the main
// window shows during a conversion.
//
// Colours are TColor values: a plain colour 0x00BBGGRR (red in the low byte)
// or one of the system colours below, which are resolved against the
// control's palette when it paints.
#include <QColor>
#include <QPalette>
#include <QSize>
#include <QWidget>

#include <cstdint>

class QTimer;

using TColor = std::uint32_t;

// Plain colours used by the controls and their users.
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clCream = 0xF0FBFF;
// System colours: the high byte marks them, the low byte names the element.
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clBtnFace = clSystemColor | 0x0F;
inline constexpr TColor clBtnShadow = clSystemColor | 0x10;
inline constexpr TColor clBtnHighlight = clSystemColor | 0x14;

// The colour `color` stands for; system colours come from `palette`
// (button face: Button, shadow: Dark, highlight: Light).
QColor ColorToQColor(TColor color, const QPalette& palette);

enum TProgressStatus {
    psOn,   // the timer runs; every tick is one step
    psOff,  // stopped; the bar stays where it is
    psNudge // timer off; every Interval + 1 calls of Nudge make one step
};

// One Nudge call in nudge mode, given the nudges counted so far: the count
// afterwards and whether that call completed a step (one step per
// `interval` + 1 nudges).
struct TNudgeOutcome {
    int Counter;
    bool Step;
};
TNudgeOutcome NudgeOutcome(int counter, int interval);

// Where the activity bar stands when painted at animation position
// `position`. Reaching the far end (position >= width - barWidth - 2) puts
// the position back to 0 and reverses the direction; the bar's left edge is
// then position + 2 moving forward (left to right) and
// width - barWidth - 2 - position moving backward.
struct TBarFrame {
    int Position;
    bool Forward;
    int Left;
};
TBarFrame BarFrame(int position, bool forward, int width, int barWidth);

class TCustomProgress : public QWidget {
    Q_OBJECT
    Q_PROPERTY(quint32 BarColor READ BarColor WRITE setBarColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE setBackColor)
    Q_PROPERTY(int Interval READ Interval WRITE setInterval)
    Q_PROPERTY(int Increment READ Increment WRITE setIncrement)

public:
    explicit TCustomProgress(QWidget* parent = nullptr);
    ~TCustomProgress() override;

    TProgressStatus Status() const { return FProgressStatus; }
    // A new value is stored, runs the timer exactly when it is psOn, resets
    // the nudge count when it is psNudge, and repaints; the current value
    // changes nothing.
    void setStatus(TProgressStatus value);
    void Start() { setStatus(psOn); }
    void Stop() { setStatus(psOff); }
    // Suspends (true) or resumes (false) the timer without changing Status.
    void Pause(bool paused);
    // Counts towards one step; does nothing outside psNudge.
    void Nudge();

    int Interval() const { return FProgressInterval; }
    void setInterval(int value);
    TColor BarColor() const { return FProgressForeColor; }
    void setBarColor(TColor value);
    TColor BackColor() const { return FProgressBackColor; }
    void setBackColor(TColor value);
    int Increment() const { return FIncr; }
    void setIncrement(int value) { FIncr = value; }

    // The animation position in pixels.
    int Position() const { return FProgressCurrent; }
    bool TimerActive() const;
    int TimerInterval() const;

    QSize sizeHint() const override { return m_designSize; }

signals:
    // After every step, with the control as sender.
    void OnIncrement(TCustomProgress* Sender);

protected:
    // Requests a full repaint; every change that shows goes through here.
    virtual void Invalidate();
    void paintEvent(QPaintEvent* event) override;
    void setDesignSize(QSize size);

    int FProgressCurrent = 0;

private:
    void DoStep();

    TProgressStatus FProgressStatus = psOff;
    QTimer* FProgressTimer = nullptr;
    TColor FProgressForeColor = clBlue;
    TColor FProgressBackColor = clRed;
    int FProgressInterval = 10;
    int FIncr = 2;
    int NudgeCounter = 0;
    QSize m_designSize{150, 14};
};

class TBarProgress : public TCustomProgress {
    Q_OBJECT
    Q_PROPERTY(int BarWidth READ BarWidth WRITE setBarWidth)
    Q_PROPERTY(bool Flat READ Flat WRITE setFlat)
    Q_PROPERTY(bool Transparent READ Transparent WRITE setTransparent)

public:
    explicit TBarProgress(QWidget* parent = nullptr);

    // Back to the left end, moving forward.
    void Reset();

    // These show at the next repaint.
    int BarWidth() const { return FBarWidth; }
    void setBarWidth(int value) { FBarWidth = value; }
    bool Flat() const { return FFlat; }
    void setFlat(bool value) { FFlat = value; }
    bool Transparent() const { return FTrans; }
    void setTransparent(bool value) { FTrans = value; }

    bool Forward() const { return FBarFwd; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int FBarWidth = 10;
    bool FBarFwd = true;
    bool FFlat = true;
    bool FTrans = true;
};
