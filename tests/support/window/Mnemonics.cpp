/*
 * Reads the Alt keys out of widget texts. TextOf picks the text by widget type and AltKeyOf turns
 * it into a key name; both public functions build on that pair and report object names.
 */
#include "support/window/Mnemonics.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QWidget>

namespace velmora::test {

namespace {

QString TextOf(const QWidget* W) {
    if (const auto* label = qobject_cast<const QLabel*>(W))
        return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(W))
        return button->text();
    if (const auto* group = qobject_cast<const QGroupBox*>(W))
        return group->title();
    return QString();
}

QString AltKeyOf(const QWidget* W) {
    // "&Print" gives "Alt+P" and a text without a mark gives "". PortableText keeps the name the
    // same in every locale.
    return QKeySequence::mnemonic(TextOf(W)).toString(QKeySequence::PortableText);
}

} // namespace

QMap<QString, QStringList> altKeys(const QList<QWidget*>& Widgets) {
    QMap<QString, QStringList> keys;
    for (const QWidget* w : Widgets)
        if (const QString key = AltKeyOf(w); !key.isEmpty())
            keys[key] << w->objectName();
    return keys;
}

QStringList labelsWithoutKeyOrBuddy(const QList<QWidget*>& Widgets) {
    QStringList wrong;
    for (const QWidget* w : Widgets) {
        const auto* label = qobject_cast<const QLabel*>(w);
        if (!label)
            continue;
        const bool key = !AltKeyOf(label).isEmpty();
        const QWidget* buddy = label->buddy();
        // Key and buddy must come together: a label with neither passes, one with just one of them
        // is listed. A buddy that refuses the focus is listed even when there is a key.
        if (key != (buddy != nullptr) || (buddy && buddy->focusPolicy() == Qt::NoFocus))
            wrong << label->objectName();
    }
    return wrong;
}

} // namespace velmora::test
