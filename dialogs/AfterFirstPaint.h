#pragma once
// Start-up work the window need not wait for. It runs once the window has
// been painted for the first time (on the next turn of the event loop, when
// that paint is on the screen), so that the user sees the window as early as
// possible. A window that is never painted, one started minimised for
// example, still gets it done, after FallbackMs.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

class TAfterFirstPaint : public QObject {
public:
    // Work runs once, in the GUI thread; the watcher is owned by `Window`, so
    // nothing runs when the window goes first.
    static void Install(QWidget* Window, std::function<void()> Work, int FallbackMs = 2000) {
        auto* watcher = new TAfterFirstPaint(Window, std::move(Work));
        QTimer::singleShot(FallbackMs, watcher, [watcher] { watcher->Run(); });
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched == parent() && Event->type() == QEvent::Paint)
            QTimer::singleShot(0, this, [this] { Run(); });
        return false;
    }

private:
    TAfterFirstPaint(QWidget* Window, std::function<void()> Work)
        : QObject(Window), FWork(std::move(Work)) {
        Window->installEventFilter(this);
    }

    void Run() {
        if (!FWork)
            return;
        const std::function<void()> work = std::exchange(FWork, nullptr);
        parent()->removeEventFilter(this);
        deleteLater();
        work();
    }

    std::function<void()> FWork;
};
