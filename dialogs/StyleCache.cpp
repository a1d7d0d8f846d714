#include "dialogs/StyleCache.h"

#include <QApplication>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QPixmapCache>
#include <QStyle>

namespace {

const QString GroupBoxFrame =
    QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png");

// A number as QPixmap writes it into its cache keys: each byte in memory
// order, low digit first.
template <typename T> QString KeyDigits(T Value) {
    static const char digits[] = "0123456789abcdef";
    QString text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&Value);
    for (size_t i = 0; i < sizeof(T); ++i) {
        text += QLatin1Char(digits[bytes[i] & 0xf]);
        text += QLatin1Char(digits[bytes[i] >> 4]);
    }
    return text;
}

// The key under which QPixmap(Path) looks for a file's picture: its path,
// time, size and the kind of pixmap (0: an ordinary one).
QString PixmapFileKey(const QString& Path) {
    const QFileInfo info(Path);
    return QStringLiteral("qt_pixmap") + info.absoluteFilePath() +
           KeyDigits<uint>(uint(info.lastModified().toSecsSinceEpoch())) +
           KeyDigits<quint64>(quint64(info.size())) + KeyDigits<uint>(0u);
}

} // namespace

QPixmap PreloadGroupBoxFrame() {
    if (QApplication::style()->name().compare(QLatin1String("fusion"), Qt::CaseInsensitive) != 0)
        return {};
    QImageReader reader(GroupBoxFrame, "png");
    // Only the PNG reader: asking the plugins is what this saves.
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull())
        return {};
    const QPixmap frame = QPixmap::fromImage(image);
    QPixmapCache::insert(PixmapFileKey(GroupBoxFrame), frame);
    return frame;
}
