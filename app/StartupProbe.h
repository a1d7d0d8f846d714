#pragma once
// Start-up measurement hook. When the environment variable
// VELMORA_QUIT_WHEN_SHOWN is set (to anything non-empty), the program prints
// the line "shown" on standard output as soon as its main window has painted
// for the first time, then closes that window the ordinary way, so that the
// settings are written as on any other exit. The start-up benchmark times
// launch-to-"shown" of the program against a minimal Qt program carrying the
// same probe. With VELMORA_SAY_WHEN_SHOWN instead, it prints the line and
// leaves the window open, so that a test knows when the running program can
// be sent a signal or a request. Without either variable nothing is installed.
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

class TStartupProbe : public QObject {
public:
    // Installs the probe on `Window` when a variable is set; returns whether
    // it did. The probe is owned by the window.
    static bool InstallIfRequested(QWidget* Window) {
        const bool Quit = isSet("VELMORA_QUIT_WHEN_SHOWN");
        if (!Quit && !isSet("VELMORA_SAY_WHEN_SHOWN"))
            return false;
        Window->installEventFilter(new TStartupProbe(Window, Quit));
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
            if (!FQuit)
                return false;
            auto* window = static_cast<QWidget*>(parent());
            QTimer::singleShot(0, window, [window] { window->close(); });
        }
        return false;
    }

private:
    TStartupProbe(QWidget* Window, bool Quit) : QObject(Window), FQuit(Quit) {}
    static bool isSet(const char* Name) {
        const char* value = std::getenv(Name);
        return value != nullptr && *value != '\0';
    }
    bool FQuit;
    bool FDone = false;
};
