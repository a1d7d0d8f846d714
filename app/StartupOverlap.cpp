#include "app/StartupOverlap.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFontMetrics>

namespace {

// The platforms that bring the AT-SPI bridge.
bool PlatformHasBusBridge() {
    const QString platform = QGuiApplication::platformName();
    return platform == QLatin1String("xcb") || platform.startsWith(QLatin1String("wayland"));
}

} // namespace

TStartupOverlap::~TStartupOverlap() {
    if (FBus.joinable())
        FBus.join();
}

void TStartupOverlap::Begin() {
    // QDBusConnection is thread-safe: the bridge gets this connection, or
    // waits for this attempt to end.
    if (PlatformHasBusBridge() && !FBus.joinable())
        FBus = std::thread([] { (void)QDBusConnection::sessionBus().isConnected(); });
    // fontconfig's configuration and font list, and the engine of the font
    // every widget starts from.
    (void)QFontMetrics(QApplication::font()).height();
}
