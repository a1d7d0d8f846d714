// The main window as a screen reader and a keyboard user meet it: every
// control has a name (read through Qt's accessibility interfaces in the
// process), the icon buttons say what they do, each page's Alt keys are its
// own and lead to their fields, and the window opens in the first field.
#include "window/VelmoraMain.h"

#include "support/window/AccessibleTree.h"
#include "support/window/Mnemonics.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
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
    // A window on a fresh settings file (or on Settings).
    std::unique_ptr<TfrmVelmora> open(const QByteArray& Settings = {}) {
        const QString ini = tmp.path() + "/velmora.ini";
        QFile::remove(ini);
        if (!Settings.isEmpty()) {
            QFile f(ini);
            if (!f.open(QIODevice::WriteOnly) || f.write(Settings) != Settings.size())
                qFatal("cannot write %s", qPrintable(ini));
        }
        auto w = std::make_unique<TfrmVelmora>(nullptr, ini);
        w->show();
        return w;
    }
    static bool HasFocus(QWidget* W) {
        QWidget* focus = QApplication::focusWidget();
        return focus && (focus == W || W->isAncestorOf(focus));
    }

private slots:
    void everyControlOfTheWindowHasAName();
    void buttonsAndTheProgressBar_data();
    void buttonsAndTheProgressBar();
    void fieldsAreNamedAfterTheirLabels();
    void altKeysAreUniqueOnEachPageAndHaveBuddies();
    void altKeysLeadToTheirFields_data();
    void altKeysLeadToTheirFields();
    void focusStartsInTheSourceFolderField();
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
    // The window itself is a frame named by its title.
    QCOMPARE(nodes.first().role, QAccessible::Window);
    QCOMPARE(nodes.first().name, QStringLiteral("Velmora"));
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
        auto* combo = qobject_cast<QComboBox*>(field);
        if (combo && !combo->isEditable()) {
            // A choice is read by its label (the relation) and what it shows,
            // as Qt gives a fixed list's current item as its name on Linux.
            QCOMPARE(field->accessibleName(), NameOfLabel(label));
            const auto labelled =
                QAccessible::queryAccessibleInterface(field)->relations(QAccessible::Label);
            QVERIFY(std::any_of(labelled.begin(), labelled.end(), [&](const auto& relation) {
                return relation.first->object() == label;
            }));
            QCOMPARE(AccessibleName(field), combo->currentText());
            continue;
        }
        QCOMPARE(AccessibleName(field), NameOfLabel(label));
        // A combo box's edit field and list are read as controls of their own.
        if (combo) {
            QCOMPARE(AccessibleName(combo->lineEdit()), NameOfLabel(label));
            QCOMPARE(AccessibleName(combo->view()), NameOfLabel(label));
        }
    }
    // Three folders and files, two passwords, Ghostscript's folder, the paper.
    QCOMPARE(fields, 7);
}

void TestVelmoraAccessible::altKeysAreUniqueOnEachPageAndHaveBuddies() {
    auto w = open();
    auto* pages = Child<QTabWidget>(*w, "PageControl");
    // What is shown with every page: the page tabs, the status row below.
    QList<QWidget*> always;
    for (QWidget* c : w->findChildren<QWidget*>())
        if (c != pages && !pages->isAncestorOf(c))
            always << c;
    // The labels of the fields on each page, the merge box, and the PDF
    // option boxes.
    const int expected[] = {4, 10};
    for (int i = 0; i < pages->count(); ++i) {
        const QList<QWidget*> shown = pages->widget(i)->findChildren<QWidget*>() + always;
        QMap<QString, QStringList> keys = altKeys(shown);
        for (int tab = 0; tab < pages->count(); ++tab)
            if (const QKeySequence key = QKeySequence::mnemonic(pages->tabText(tab));
                !key.isEmpty())
                keys[key.toString(QKeySequence::PortableText)] << pages->tabText(tab);
        for (auto key = keys.begin(); key != keys.end(); ++key)
            QVERIFY2(key->size() == 1, qPrintable(QStringLiteral("%1 on page %2: %3")
                                                      .arg(key.key())
                                                      .arg(i + 1)
                                                      .arg(key->join(QStringLiteral(", ")))));
        QCOMPARE(keys.size(), expected[i]);
        QVERIFY2(labelsWithoutKeyOrBuddy(shown).isEmpty(),
                 qPrintable(labelsWithoutKeyOrBuddy(shown).join(QStringLiteral(", "))));
    }
}

void TestVelmoraAccessible::altKeysLeadToTheirFields_data() {
    QTest::addColumn<int>("page");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QByteArray>("settings");
    QTest::newRow("PS-Verzeichnis") << 0 << int(Qt::Key_P) << "edtPsDir" << QByteArray();
    QTest::newRow("Dateien") << 0 << int(Qt::Key_D) << "edtPsFiles" << QByteArray();
    QTest::newRow("PDF-Verzeichnis") << 0 << int(Qt::Key_F) << "edtPdfDir" << QByteArray();
    QTest::newRow("Kennwort") << 1 << int(Qt::Key_K) << "edtPassword" << QByteArray();
    QTest::newRow("Kennwort-Wiederholung") << 1 << int(Qt::Key_W) << "edtPwdAgain" << QByteArray();
    QTest::newRow("Ghostscript-Verzeichnis") << 1 << int(Qt::Key_G) << "edtGsDir" << QByteArray();
    QTest::newRow("Papierformat") << 1 << int(Qt::Key_P) << "cbxPaper" << QByteArray();
    // The key length's label goes to the chosen length and leaves it chosen.
    QTest::newRow("Schlüssellänge 40")
        << 1 << int(Qt::Key_S) << "rdb40" << QByteArray("[Config]\nKeylength=0\n");
    QTest::newRow("Schlüssellänge 256")
        << 1 << int(Qt::Key_S) << "rdb256" << QByteArray("[Config]\nKeylength=2\n");
}

void TestVelmoraAccessible::altKeysLeadToTheirFields() {
    QFETCH(int, page);
    QFETCH(int, key);
    QFETCH(QString, field);
    QFETCH(QByteArray, settings);
    auto w = open(settings);
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    Child<QTabWidget>(*w, "PageControl")->setCurrentIndex(page);
    // Away from the field first, so that the key is seen to move the focus.
    Child(*w, "btnQuit")->setFocus();
    QTRY_VERIFY(HasFocus(Child(*w, "btnQuit")));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::AltModifier);
    QWidget* target = Child(*w, qPrintable(field));
    QTRY_VERIFY(HasFocus(target));
    if (auto* button = qobject_cast<QAbstractButton*>(target))
        QVERIFY(button->isChecked());
}

void TestVelmoraAccessible::focusStartsInTheSourceFolderField() {
    auto w = open();
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_VERIFY(HasFocus(Child(*w, "edtPsDir")));
    QCOMPARE(Child<QTabWidget>(*w, "PageControl")->currentIndex(), 0);
}

QTEST_MAIN(TestVelmoraAccessible)
#include "tst_VelmoraAccessible.moc"
