#pragma once
// Two waits of the start-up made to overlap. The screen-reader bridge of
// Qt's X11 and Wayland platforms connects to the D-Bus session bus when the
// first widget is made, and the GUI thread waits for that connection; without
// a session bus, while D-Bus tries in vain to start one, that is several
// milliseconds in which nothing else happens. Begin() starts the connection
// on a thread of its own and meanwhile loads the font database and the
// application's font in the GUI thread, work the window's first text needs
// anyway. When the first widget asks for the bus, it is there or known to be
// missing. Without the bridge (the offscreen platform) only the fonts load.
#include <thread>

class TStartupOverlap {
public:
    TStartupOverlap() = default;
    // Waits for the connection attempt if it still goes on.
    ~TStartupOverlap();
    TStartupOverlap(const TStartupOverlap&) = delete;
    TStartupOverlap& operator=(const TStartupOverlap&) = delete;

    // In the GUI thread, once the application object exists and before the
    // first widget is made.
    void Begin();

private:
    std::thread FBus;
};
