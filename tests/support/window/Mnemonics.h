#pragma once
// The Alt keys (mnemonics, "&" in a text) that a page of a form offers.
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

class QWidget;

namespace velmora::test {

// For each Alt key ("Alt+P") that the texts of Widgets offer (labels,
// buttons, group titles), the object names of the widgets that offer it.
// Two names under one key are a collision.
QMap<QString, QStringList> altKeys(const QList<QWidget*>& Widgets);

// The labels among Widgets with an Alt key but no buddy that takes the
// focus, or with a buddy but no Alt key to reach it.
QStringList labelsWithoutKeyOrBuddy(const QList<QWidget*>& Widgets);

} // namespace velmora::test
