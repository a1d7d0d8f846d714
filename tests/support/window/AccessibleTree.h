#pragma once
// Walks the accessible tree of a window in the process, as a screen reader's
// bridge reads it: every node's name, role and state, and every cell of a
// table or tree.
//
//   const QList<AccessibleNode> nodes = walkAccessible(&window);
//   for (const AccessibleNode& n : unnamedControls(nodes)) ...
#include <QAccessible>
#include <QList>
#include <QString>

class QObject;

namespace velmora::test {

struct AccessibleNode {
    QAccessible::Role role = QAccessible::NoRole;
    QString name;
    QString objectName; // of the widget behind it ("" for cells and the like)
    QString className;  // likewise
    QAccessible::State state;
};

// Every node below Root (Root included) in the order of the tree.
QList<AccessibleNode> walkAccessible(QObject* Root);

// A control a user works with: buttons of every kind, edits, combo boxes,
// tabs, views and the progress indicator (not labels, panes or cells).
bool isInteractive(QAccessible::Role Role);

// The interactive nodes among Nodes that have no name.
QList<AccessibleNode> unnamedControls(const QList<AccessibleNode>& Nodes);

// "QToolButton btnPsDir (role 43)" for failure messages, one per line.
QString describe(const QList<AccessibleNode>& Nodes);

} // namespace velmora::test
