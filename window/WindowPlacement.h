#pragma once
// Whether a window rectangle kept from an earlier start may be used again:
// the screens may have changed since (a monitor unplugged, another
// resolution), and a window restored where no screen shows it is lost.
#include <QList>
#include <QRect>

// True when at least half of Frame lies on one of Screens (their available
// geometries, without panels and docks).
bool PlacementOnScreens(const QRect& Frame, const QList<QRect>& Screens);
