// The main window as a screen reader meets it, read through Qt's
// accessibility interfaces in the process: every control has a name and the
// icon buttons say what they do.
#include "window/VelmoraMain.h"

#include "support/window/AccessibleTree.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace velmora::test;

namespace {

template <typename T = QWidget> T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    if (!c)
        qFatal("no control %s", name);
    return c;
}

QString AccessibleName(QObject* o) {
    return QAccessible::queryAccessibleInterface(o)->text(QAccessible::Name);
}

// A label's text as a name: without its mnemonic mark and its colon.
QString NameOfLabel(const QLabel* label) {
    QString text = label->text();
    text.remove(QLatin1Char('&'));
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text;
}

} // namespace

class TestVelmoraAccessible : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    std::unique_ptr<TfrmVelmora> open() {
        auto w = std::make_unique<TfrmVelmora>(nullptr, tmp.path() + "/velmora.ini");
        w->show();
        return w;
    }

private slots:
    void everyControlOfTheWindowHasAName();
    void buttonsAndTheProgressBar_data();
    void buttonsAndTheProgressBar();
    void fieldsAreNamedAfterTheirLabels();
};

void TestVelmoraAccessible::everyControlOfTheWindowHasAName() {
    auto w = open();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QList<AccessibleNode> nodes = walkAccessible(w.get());
    // Both pages are read, whichever is shown.
    const auto read = [&](const char* object) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const AccessibleNode& n) { return n.objectName == object; });
    };
    QVERIFY(read("edtPsDir") && read("btnGsDir") && read("BarProgress"));
    QVERIFY2(unnamedControls(nodes).isEmpty(), qPrintable(describe(unnamedControls(nodes))));
}

void TestVelmoraAccessible::buttonsAndTheProgressBar_data() {
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    const int button = QAccessible::Button;
    QTest::newRow("source folder") << "btnPsDir" << button << "PS-Verzeichnis wählen";
    QTest::newRow("files") << "btnPsFiles" << button << "PS-Dateien wählen";
    QTest::newRow("destination folder") << "DestSelectBtn" << button << "PDF-Verzeichnis wählen";
    QTest::newRow("Ghostscript folder") << "btnGsDir" << button << "Ghostscript-Verzeichnis wählen";
    QTest::newRow("information") << "btnInfo" << button << "Über Velmora";
    QTest::newRow("start") << "btnConvert" << button << "Starten";
    QTest::newRow("quit") << "btnQuit" << button << "Ende";
    QTest::newRow("progress") << "BarProgress" << int(QAccessible::ProgressBar) << "Fortschritt";
}

void TestVelmoraAccessible::buttonsAndTheProgressBar() {
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    auto w = open();
    QWidget* control = Child(*w, qPrintable(object));
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(control);
    QCOMPARE(int(node->role()), role);
    QCOMPARE(node->text(QAccessible::Name), name);
    // A button that shows only a picture says in its tooltip what it does.
    if (auto* b = qobject_cast<QAbstractButton*>(control); b && b->text().isEmpty())
        QCOMPARE(b->toolTip(), name);
}

void TestVelmoraAccessible::fieldsAreNamedAfterTheirLabels() {
    auto w = open();
    int fields = 0;
    for (QLabel* label : w->findChildren<QLabel*>()) {
        QWidget* field = label->buddy();
        if (!field || qobject_cast<QAbstractButton*>(field))
            continue;
        ++fields;
        QCOMPARE(AccessibleName(field), NameOfLabel(label));
        // A combo box's edit field and list are read as controls of their own.
        if (auto* combo = qobject_cast<QComboBox*>(field)) {
            QCOMPARE(AccessibleName(combo->lineEdit()), NameOfLabel(label));
            QCOMPARE(AccessibleName(combo->view()), NameOfLabel(label));
        }
    }
    QCOMPARE(fields, 6); // three folders and files, two passwords, Ghostscript's folder
}

QTEST_MAIN(TestVelmoraAccessible)
#include "tst_VelmoraAccessible.moc"
