#include "window/WindowPlacement.h"

namespace {

qint64 Area(const QRect& Rect) {
    return Rect.isEmpty() ? 0 : qint64(Rect.width()) * Rect.height();
}

} // namespace

bool PlacementOnScreens(const QRect& Frame, const QList<QRect>& Screens) {
    const qint64 whole = Area(Frame);
    if (whole == 0)
        return false;
    // Halves spread over two screens do not count: the window would sit
    // across a border that may be a gap between monitors.
    for (const QRect& screen : Screens)
        if (2 * Area(Frame.intersected(screen)) >= whole)
            return true;
    return false;
}
