#pragma once
// Start-up measurement hook. When the environment variable
// VELMORA_QUIT_WHEN_SHOWN is set (to anything non-empty), the program prints
// the line "shown" on standard output as soon as its main window has painted
// for the first time, then closes that window the ordinary way, so that the
// settings are written as on any other exit. The start-up benchmark times
// launch-to-"shown" of the program against a minimal Qt program carrying the
// same probe. Without the variable nothing is installed.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class TStartupProbe : public QObject {
public:
    // Installs the probe on `Window` when the variable is set; returns whether
    // it did. The probe is owned by the window.
    static bool InstallIfRequested(QWidget* Window) {
        const char* value = std::getenv("VELMORA_QUIT_WHEN_SHOWN");
        if (value == nullptr || *value == '\0')
            return false;
        Window->installEventFilter(new TStartupProbe(Window));
        return true;
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        // The first paint of the window itself means it is exposed on screen
        // with its contents in place.
        if (!FDone && Watched == parent() && Event->type() == QEvent::Paint) {
            FDone = true;
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            auto* window = static_cast<QWidget*>(parent());
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }

private:
    explicit TStartupProbe(QWidget* Window) : QObject(Window) {}
    bool FDone = false;
};
