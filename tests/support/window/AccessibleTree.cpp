/*
 * Flattens an accessible tree into a list of plain values. walkAccessible asks Qt for the root's
 * interface and hands it to the recursive walk, which appends a node before it descends, so
 * parents come before their children. Descriptions and table cells are read and thrown away: this
 * makes the widgets' accessibility code run without putting anything in the list. unnamedControls
 * then filters such a list with isInteractive, and describe turns one into text.
 */
#include "support/window/AccessibleTree.h"

#include <QObject>

namespace velmora::test {

namespace {

void walk(QAccessibleInterface* Node, int Depth, QList<AccessibleNode>& Out) {
    // Depth bounds a tree whose nodes name each other as children.
    if (!Node || !Node->isValid() || Depth > 64)
        return;
    AccessibleNode n;
    n.role = Node->role();
    n.name = Node->text(QAccessible::Name);
    n.state = Node->state();
    (void)Node->text(QAccessible::Description);
    // A node without an object behind it keeps both names empty.
    if (const QObject* object = Node->object()) {
        n.objectName = object->objectName();
        n.className = QString::fromLatin1(object->metaObject()->className());
    }
    Out.append(n);
    // Cells are read as the bridge reads them: by row and column.
    if (QAccessibleTableInterface* table = Node->tableInterface()) {
        // This pass adds nothing to Out; a cell is listed only if it also turns up among the
        // node's children below.
        for (int r = 0; r < table->rowCount(); ++r)
            for (int c = 0; c < table->columnCount(); ++c)
                if (QAccessibleInterface* cell = table->cellAt(r, c)) {
                    (void)cell->text(QAccessible::Name);
                    (void)cell->state();
                }
    }
    const int count = Node->childCount();
    for (int i = 0; i < count; ++i)
        walk(Node->child(i), Depth + 1, Out);
}

} // namespace

QList<AccessibleNode> walkAccessible(QObject* Root) {
    QList<AccessibleNode> nodes;
    // A null Root has no interface, so walk returns at once and the list is empty.
    walk(QAccessible::queryAccessibleInterface(Root), 0, nodes);
    return nodes;
}

bool isInteractive(QAccessible::Role Role) {
    switch (Role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::PageTab:
    case QAccessible::ProgressBar:
    case QAccessible::List:
    case QAccessible::Tree:
    case QAccessible::Table:
        return true;
    default:
        return false;
    }
}

QList<AccessibleNode> unnamedControls(const QList<AccessibleNode>& Nodes) {
    QList<AccessibleNode> unnamed;
    // A name of nothing but blanks counts as missing.
    for (const AccessibleNode& n : Nodes)
        if (isInteractive(n.role) && n.name.trimmed().isEmpty())
            unnamed.append(n);
    return unnamed;
}

QString describe(const QList<AccessibleNode>& Nodes) {
    QStringList lines;
    for (const AccessibleNode& n : Nodes)
        lines << QStringLiteral("%1 %2 (role %3)").arg(n.className, n.objectName).arg(int(n.role));
    return lines.join(QLatin1Char('\n'));
}

} // namespace velmora::test
