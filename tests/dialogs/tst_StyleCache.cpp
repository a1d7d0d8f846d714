// The group box frame read ahead is the one the style then gets: the same
// pixmap out of the cache, so the key is the one Qt builds. A Qt whose keys
// differ fails here, while the program itself would only read it twice.
#include "dialogs/StyleCache.h"

#include <QtTest>

#include <QApplication>
#include <QStyle>
#include <QStyleFactory>

class TestStyleCache : public QObject {
    Q_OBJECT

private slots:
    void theStyleFindsTheFrameReadAhead() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const QPixmap frame = PreloadGroupBoxFrame();
        QVERIFY(!frame.isNull());
        const QPixmap asTheStyleReadsIt(
            QStringLiteral(":/qt-project.org/styles/commonstyle/images/fusion_groupbox.png"));
        QCOMPARE(asTheStyleReadsIt.cacheKey(), frame.cacheKey());
    }

    void otherStylesAreLeftAlone() {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Windows")));
        QVERIFY(PreloadGroupBoxFrame().isNull());
    }
};

QTEST_MAIN(TestStyleCache)
#include "tst_StyleCache.moc"
