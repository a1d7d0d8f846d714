// What the main window keeps in its settings file across a restart, with the
// real Ghostscript where it matters: the stored password as typed (the PDFs
// open with it in qpdf), a settings file of the older form, the PDF option
// boxes and the paper choice, which reach the run (and PDF/A refuses any
// security), the jobs of a
// run, and the window's place, which comes back only onto a present screen.
#include "window/VelmoraMain.h"

#include "common/AnsiText.h"
#include "crypto/Crypt.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "settings/IniFile.h"
#include "support/FakeGs.h"
#include "support/PdfAProbe.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Whether qpdf opens Pdf with Password and finds nothing wrong in it.
bool QpdfChecks(const QString& Pdf, const QString& Password) {
    int exitCode = -1;
    velmora::test::runTool("qpdf", {"--password=" + Password, "--check", Pdf}, &exitCode);
    return exitCode == 0;
}

// What pdfinfo says of the first page: "size, rot N".
QString PageOf(const QString& Pdf) {
    const QString info = QString::fromUtf8(velmora::test::runTool("pdfinfo", {Pdf}));
    const auto line = [&info](const char* pattern) {
        return QRegularExpression(pattern, QRegularExpression::MultilineOption)
            .match(info)
            .captured(1);
    };
    return line(R"(^Page size:\s+(.*?)( \(\w+\))?$)") + ", rot " + line(R"(^Page rot:\s+(\d+))");
}

} // namespace

class TestVelmoraSettings : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    QString src, dst;
    QString ini() const { return tmp.filePath("velmora.ini"); }

    // A window on the settings file, its folders and files set for a run of
    // the real Ghostscript.
    std::unique_ptr<TfrmVelmora> open(const QString& patterns = "doc.ps") {
        auto w = std::make_unique<TfrmVelmora>(nullptr, ini());
        w->findChild<THistoryCombo*>("edtPsDir")->setEditText(src);
        w->findChild<THistoryCombo*>("edtPdfDir")->setEditText(dst);
        w->findChild<THistoryCombo*>("edtPsFiles")->setEditText(patterns);
        return w;
    }
    void write(const QString& path, const QByteArray& data) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    QString status(TfrmVelmora& w) { return w.findChild<QLabel*>("lblStatus")->text(); }

private slots:
    void init() {
        QFile::remove(ini());
        src = tmp.filePath("src");
        dst = tmp.filePath("dst");
        QDir(src).removeRecursively();
        QDir(dst).removeRecursively();
        QVERIFY(QDir().mkpath(src));
        QVERIFY(QDir().mkpath(dst));
        write(src + "/doc.ps", "%!PS\n/Helvetica findfont 12 scalefont setfont 72 72 moveto "
                               "(Kennwort) show showpage\n");
        write(src + "/bild.eps",
              "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 200 150\n%%EndComments\n"
              "1 0 0 setrgbcolor 20 30 100 100 rectfill\n%%EOF\n");
        write(src + "/quer.ps",
              "%!PS\n/Helvetica findfont 20 scalefont setfont 300 100 moveto 90 rotate\n"
              "0 1 20 { pop (Quer gestellter Text auf der Seite) show 0 -24 rmoveto\n"
              "currentpoint exch pop 0 exch moveto } for showpage\n");
    }

    // The password typed before a restart protects the PDFs after it, every
    // character as typed; 40 and 128 Bit still refuse a character
    // PDFDocEncoding lacks, now that the settings file keeps it.
    void storedPasswordOpensThePdfAfterARestart_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("keyButton");
        QTest::addColumn<bool>("converted");
        QTest::newRow("Omega, 256 Bit") << "Ωmega123"
                                        << "rdb256" << true;
        QTest::newRow("umlauts and euro, 128 Bit") << "äöü€"
                                                   << "rdb128" << true;
        QTest::newRow("umlauts and euro, 256 Bit") << "äöü€"
                                                   << "rdb256" << true;
        QTest::newRow("Omega, 128 Bit") << "Ωmega123"
                                        << "rdb128" << false;
    }
    void storedPasswordOpensThePdfAfterARestart() {
        QFETCH(QString, password);
        QFETCH(QString, keyButton);
        QFETCH(bool, converted);
        {
            auto w = open();
            w->findChild<QAbstractButton*>(keyButton)->setChecked(true);
            w->findChild<QLineEdit*>("edtPassword")->setText(password);
            w->findChild<QLineEdit*>("edtPwdAgain")->setText(password);
            // The password is needed to open the PDF, so the check proves it.
            w->findChild<QAbstractButton*>("cbEncrypt")->setChecked(true);
        }
        QVERIFY(!TIniFile(ini()).ReadString("Config", "Password", {}).contains(password));
        ScopedModalHook boxes(mrOk);
        auto w = open();
        QCOMPARE(w->findChild<QLineEdit*>("edtPassword")->text(), password);
        QCOMPARE(w->findChild<QLineEdit*>("edtPwdAgain")->text(), password);
        QVERIFY(w->findChild<QAbstractButton*>(keyButton)->isChecked());
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
        const QString pdf = dst + "/doc.pdf";
        if (!converted) {
            QCOMPARE(boxes.requests().size(), 1);
            QVERIFY2(boxes.requests()[0].Text.contains("256 Bit (AES)"),
                     qPrintable(boxes.requests()[0].Text));
            QVERIFY(!QFile::exists(pdf));
            return;
        }
        QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.requests().value(0).Text));
        QCOMPARE(status(*w), QString("1 Datei konvertiert!"));
        QVERIFY(QpdfChecks(pdf, password));
        // Not with what the older form made of it, nor with another.
        if (password.contains(u'Ω'))
            QVERIFY(!QpdfChecks(pdf, "?mega123"));
        QVERIFY(!QpdfChecks(pdf, "falsch"));
    }

    // A settings file an earlier version wrote (Windows-1252 bytes) still
    // gives its password, and the next save writes the form that keeps
    // every character.
    void settingsFileOfTheOlderFormIsRead() {
        const QString password = "Grüße €";
        const QByteArray older = QByteArray::fromStdString(
            EncryptString(BuiltInPassPhrase(), ToAnsiCodePage(password), 64, false));
        write(ini(), "[Config]\r\nGsDir=/usr\r\nPermissions=1\r\nKeylength=1\r\nPassword=" + older +
                         "\r\nSettings=0\r\n");
        ScopedModalHook boxes(mrOk);
        {
            auto w = open();
            QCOMPARE(w->findChild<QLineEdit*>("edtPassword")->text(), password);
            w->btnConvertClick();
            QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
            QCOMPARE(status(*w), QString("1 Datei konvertiert!"));
            QVERIFY(QpdfChecks(dst + "/doc.pdf", password));
        }
        QVERIFY(boxes.requests().isEmpty());
        const QString saved = TIniFile(ini()).ReadString("Config", "Password", {});
        QVERIFY(saved != QString::fromLatin1(older));
        QVERIFY2(saved.startsWith("{utf8}"), qPrintable(saved));
        auto w = open();
        QCOMPARE(w->findChild<QLineEdit*>("edtPassword")->text(), password);
    }

    // The boxes on the second page are kept for the next start, and the run
    // of that start converts by them: an EPS file becomes a page of its
    // bounding box, a page with sideways text stays as drawn, PDF/A-2b.
    void pdfOptionBoxesReachTheRunAfterARestart_data() {
        QTest::addColumn<bool>("on");
        QTest::newRow("boxes changed") << true;
        QTest::newRow("boxes as they start") << false;
    }
    void pdfOptionBoxesReachTheRunAfterARestart() {
        QFETCH(bool, on);
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
            QCOMPARE(w->findChild<QCheckBox*>("cbPdfA")->text(), QString("PDF/&A-2b"));
            QCOMPARE(w->findChild<QCheckBox*>("cbEpsCrop")->text(),
                     QString("&EPS auf Begrenzungsrahmen zuschneiden"));
            QCOMPARE(w->findChild<QCheckBox*>("cbAutoRotate")->text(),
                     QString("Seiten automatisch &drehen"));
            QVERIFY(w->findChild<QCheckBox*>("cbAutoRotate")->isChecked());
            for (const char* name : {"cbPdfA", "cbEpsCrop", "cbAutoRotate"}) {
                auto* box = w->findChild<QCheckBox*>(name);
                QVERIFY(!box->isChecked() || QString(name) == "cbAutoRotate");
                if (on)
                    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            }
        }
        const TIniFile saved(ini());
        for (const char* key : {"PdfA", "EpsCrop", "AutoRotate"})
            QCOMPARE(saved.ValueExists("Config", key), on); // untouched, an absent key stays absent
        for (const char* key : {"Gray", "Linearize", "Paper"})
            QVERIFY(!saved.ValueExists("Config", key));
        ScopedModalHook boxes(mrOk);
        auto w = open("bild.eps;quer.ps");
        QCOMPARE(w->findChild<QCheckBox*>("cbPdfA")->isChecked(), on);
        QCOMPARE(w->findChild<QCheckBox*>("cbEpsCrop")->isChecked(), on);
        QCOMPARE(w->findChild<QCheckBox*>("cbAutoRotate")->isChecked(), !on);
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
        QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.requests().value(0).Text));
        QCOMPARE(status(*w), QString("2 Dateien konvertiert!"));
        QCOMPARE(PageOf(dst + "/bild.pdf"),
                 on ? QString("200 x 150 pts, rot 0") : QString("595 x 842 pts, rot 0"));
        QCOMPARE(PageOf(dst + "/quer.pdf"),
                 on ? QString("595 x 842 pts, rot 0") : QString("595 x 842 pts, rot 90"));
        const QStringList probed = velmora::test::pdfaProbe({dst + "/bild.pdf"});
        QCOMPARE(probed.size(), 1);
        QCOMPARE(probed[0] == "ok", on);
    }

    // Grey output, fast web view and the paper size are chosen on the second
    // page with the mouse, kept for the next start, and shape that start's
    // PDFs: grey ink only, linearized, every page on the paper chosen. A
    // paper name the window does not know stays in the file as it was.
    void outputOptionsReachTheRunAfterARestart() {
        write(ini(), "[Config]\nGsDir=/usr\nPaper=b5\n");
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
            auto* paper = w->findChild<QComboBox*>("cbxPaper");
            QCOMPARE(paper->currentText(), QString("wie im Dokument"));
            QCOMPARE(w->findChild<QLabel*>("lblPaper")->text(), QString("&Papierformat:"));
            QCOMPARE(w->findChild<QCheckBox*>("cbGray")->text(), QString("G&raustufen"));
            QCOMPARE(w->findChild<QCheckBox*>("cbLinearize")->text(),
                     QString("Für schnelle Webanzeige &optimieren"));
            QStringList items;
            for (int i = 0; i < paper->count(); ++i)
                items << paper->itemText(i);
            QCOMPARE(items, (QStringList{"wie im Dokument", "A4", "A3", "A5", "Letter", "Legal"}));
        }
        QCOMPARE(TIniFile(ini()).ReadString("Config", "Paper", {}), QString("b5"));
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(1);
            for (const char* name : {"cbGray", "cbLinearize"}) {
                auto* box = w->findChild<QCheckBox*>(name);
                QVERIFY(!box->isChecked());
                QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
                QVERIFY(box->isChecked());
            }
            auto* paper = w->findChild<QComboBox*>("cbxPaper");
            paper->setFocus();
            QTest::keyClicks(paper, "Letter");
            QCOMPARE(paper->currentText(), QString("Letter"));
        }
        const TIniFile saved(ini());
        QCOMPARE(saved.ReadString("Config", "Gray", {}), QString("1"));
        QCOMPARE(saved.ReadString("Config", "Linearize", {}), QString("1"));
        QCOMPARE(saved.ReadString("Config", "Paper", {}), QString("letter"));
        ScopedModalHook boxes(mrOk);
        auto w = open("bild.eps");
        QVERIFY(w->findChild<QCheckBox*>("cbGray")->isChecked());
        QVERIFY(w->findChild<QCheckBox*>("cbLinearize")->isChecked());
        QCOMPARE(w->findChild<QComboBox*>("cbxPaper")->currentText(), QString("Letter"));
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
        QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.requests().value(0).Text));
        QCOMPARE(status(*w), QString("1 Datei konvertiert!"));
        const QString pdf = dst + "/bild.pdf";
        QCOMPARE(PageOf(pdf), QString("612 x 792 pts, rot 0"));
        int exitCode = -1;
        const QByteArray check =
            velmora::test::runTool("qpdf", {"--check-linearization", pdf}, &exitCode);
        QVERIFY2(exitCode == 0, check.constData());
        const QString ink = QString::fromUtf8(
            velmora::test::runTool("gs", {"-q", "-o", "-", "-sDEVICE=inkcov", pdf}));
        QVERIFY2(ink.simplified().startsWith("0.00000 0.00000 0.00000 "), qPrintable(ink));
        QVERIFY2(!ink.simplified().startsWith("0.00000 0.00000 0.00000 0.00000"), qPrintable(ink));
    }

    // "In eine PDF-Datei zusammenfassen" on the first page with its file name
    // beside it: both kept across a restart (the name in its history), and
    // the run writes the one PDF in the PDF folder instead of a PDF per file.
    void mergeBoxAndItsFileNameAreKeptAndMergeTheRun() {
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            auto* box = w->findChild<QCheckBox*>("cbMerge");
            auto* name = w->findChild<THistoryCombo*>("edtMergeFile");
            QVERIFY(w->findChild<QWidget*>("TabSheet1")->isAncestorOf(box));
            QVERIFY(w->findChild<QWidget*>("TabSheet1")->isAncestorOf(name));
            QCOMPARE(box->text(), QString("In eine PDF-Datei &zusammenfassen"));
            QVERIFY(!box->isChecked());
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(4, box->height() / 2));
            name->setFocus();
            QTRY_VERIFY(name->hasFocus());
            QTest::keyClicks(name->lineEdit(), "alles.pdf");
            box->setFocus(); // leaving the field adds it to its history
            QTRY_COMPARE(name->HistoryList().Strings(0), QString("alles.pdf"));
        }
        const TIniFile saved(ini());
        QCOMPARE(saved.ReadString("Config", "Merge", {}), QString("1"));
        QCOMPARE(saved.ReadString("Merge", "History0", {}), QString("alles.pdf"));
        ScopedModalHook boxes(mrOk);
        auto w = open("doc.ps;quer.ps");
        QVERIFY(w->findChild<QCheckBox*>("cbMerge")->isChecked());
        QCOMPARE(w->findChild<THistoryCombo*>("edtMergeFile")->currentText(), QString("alles.pdf"));
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
        QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.requests().value(0).Text));
        QCOMPARE(status(*w), QString("2 Dateien konvertiert!"));
        QCOMPARE(QDir(dst).entryList(QDir::Files), QStringList{"alles.pdf"});
        const QString outline = QString::fromUtf8(
            velmora::test::runTool("mutool", {"show", dst + "/alles.pdf", "outline"}));
        QVERIFY2(outline.contains("\"doc\"\t#page=1") && outline.contains("\"quer\"\t#page=2"),
                 qPrintable(outline));
    }

    // PDF/A forbids encryption: with "PDF/A-2b" a password that would
    // encrypt, or a restriction, is refused at "Starten", as velmora-cli
    // refuses it; with "keine Einschränkungen" the password protects nothing.
    void pdfaWithSecurityIsRefusedAtStart_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("box"); // a restriction box; empty: "keine Einschränkungen"
        QTest::addColumn<bool>("refused");
        QTest::newRow("password and restriction") << "geheim"
                                                  << "cbNoPrint" << true;
        QTest::newRow("password to open") << "geheim"
                                          << "cbEncrypt" << true;
        QTest::newRow("restriction without password") << ""
                                                      << "cbNoEdit" << true;
        QTest::newRow("password, no restrictions") << "geheim"
                                                   << "" << false;
    }
    void pdfaWithSecurityIsRefusedAtStart() {
        QFETCH(QString, password);
        QFETCH(QString, box);
        QFETCH(bool, refused);
        auto w = open();
        w->findChild<QCheckBox*>("cbPdfA")->setChecked(true);
        w->findChild<QAbstractButton*>("rdb256")->setChecked(true);
        w->findChild<QLineEdit*>("edtPassword")->setText(password);
        w->findChild<QLineEdit*>("edtPwdAgain")->setText(password);
        if (!box.isEmpty())
            w->findChild<QCheckBox*>(box)->setChecked(true);
        w->findChild<QTabWidget*>("PageControl")->setCurrentIndex(0);
        ScopedModalHook boxes(mrOk);
        w->btnConvertClick();
        QTRY_VERIFY_WITH_TIMEOUT(!w->Running(), 60000); // the run ends on its threads
        if (!refused) {
            QVERIFY2(boxes.requests().isEmpty(), qPrintable(boxes.requests().value(0).Text));
            QCOMPARE(status(*w), QString("1 Datei konvertiert!"));
            QVERIFY(QpdfChecks(dst + "/doc.pdf", QString()));
            return;
        }
        // Told once, before any file and before asking about going unprotected.
        QCOMPARE(boxes.requests().size(), 1);
        QCOMPARE(boxes.requests()[0].Text,
                 QString("PDF/A-2b erlaubt keine Verschlüsselung. Bitte wählen Sie „keine "
                         "Einschränkungen“ oder schalten Sie PDF/A-2b aus."));
        QCOMPARE(w->findChild<QTabWidget*>("PageControl")->currentWidget()->objectName(),
                 QString("TabSheet2"));
        QVERIFY(!QFile::exists(dst + "/doc.pdf"));
        QVERIFY(status(*w).isEmpty());
    }

    // "Jobs" has no control: the window offers it to its runs and writes
    // back what it read, as it does with "Timeout".
    void jobsAreOfferedAndKeptAsRead_data() {
        QTest::addColumn<QByteArray>("line"); // in [Config]; empty: no Jobs key
        QTest::addColumn<int>("jobs");
        const int perCore = std::clamp(QThread::idealThreadCount(), 1, 256);
        QTest::newRow("absent") << QByteArray() << perCore;
        QTest::newRow("3") << QByteArray("Jobs=3") << 3;
        QTest::newRow("256") << QByteArray("Jobs=256") << 256;
        QTest::newRow("257") << QByteArray("Jobs=257") << perCore;
        QTest::newRow("0") << QByteArray("Jobs=0") << perCore;
        QTest::newRow("viele") << QByteArray("Jobs=viele") << perCore;
    }
    void jobsAreOfferedAndKeptAsRead() {
        QFETCH(QByteArray, line);
        QFETCH(int, jobs);
        write(ini(), "[Config]\nGsDir=/usr\n" + line + "\n");
        {
            auto w = open();
            QCOMPARE(w->Jobs(), jobs);
        }
        const TIniFile saved(ini());
        QVERIFY(saved.ValueExists("Config", "Settings")); // the window did save
        QCOMPARE(saved.ValueExists("Config", "Jobs"), !line.isEmpty());
        QCOMPARE(saved.ReadString("Config", "Jobs", {}).toUtf8(), line.mid(5));
    }

    // The program's window takes the settings only once show() has mapped it:
    // it then holds what a window filled at once holds, at the same laid-out
    // size, before any event is handled (so its first paint shows them). One
    // that is never shown writes back what it read, not its empty controls.
    void controlsTakeTheSettingsOnceMapped() {
        {
            auto w = open("bericht*.ps");
            w->findChild<QLineEdit*>("edtPassword")->setText("Geheim 1");
            w->findChild<QLineEdit*>("edtPwdAgain")->setText("Geheim 1");
            w->findChild<QAbstractButton*>("cbNoEdit")->setChecked(true);
            w->findChild<QAbstractButton*>("rdb256")->setChecked(true);
            w->findChild<QComboBox*>("cbxPaper")->setCurrentIndex(2);
            w->findChild<QLineEdit*>("edtGsDir")->setText(tmp.filePath("gs"));
            for (const char* combo : {"edtPsDir", "edtPdfDir", "edtPsFiles"}) {
                auto* history = w->findChild<THistoryCombo*>(combo);
                history->AddItem(history->currentText());
            }
        }
        // What the controls show, every one the settings reach.
        const auto shown = [](TfrmVelmora& w) {
            QStringList values;
            for (const char* edit : {"edtPassword", "edtPwdAgain", "edtGsDir"})
                values << w.findChild<QLineEdit*>(edit)->text();
            for (THistoryCombo* combo : w.findChildren<THistoryCombo*>())
                values << combo->objectName() + "=" + combo->currentText() + "/" +
                              QString::number(combo->count());
            for (QAbstractButton* button : w.findChildren<QAbstractButton*>())
                if (button->isCheckable())
                    values << button->objectName() + (button->isChecked() ? "+" : "-");
            values << QString::number(w.findChild<QComboBox*>("cbxPaper")->currentIndex());
            return values;
        };
        const auto onceNeverShown = std::make_unique<TfrmVelmora>(nullptr, ini());
        const QStringList expected = shown(*onceNeverShown);
        QVERIFY(expected.contains("Geheim 1"));
        QVERIFY(expected.contains("edtPsFiles=bericht*.ps/1"));
        // Destroyed unshown, the late window saves what it read.
        { TfrmVelmora late(nullptr, ini(), TfrmVelmora::TFill::AfterMap); }
        TfrmVelmora atOnce(nullptr, ini());
        QCOMPARE(shown(atOnce), expected);
        TfrmVelmora late(nullptr, ini(), TfrmVelmora::TFill::AfterMap);
        QVERIFY(!shown(late).contains("Geheim 1"));
        QCOMPARE(late.findChild<THistoryCombo*>("edtPsFiles")->count(), 0);
        atOnce.show();
        late.show();
        QCOMPARE(shown(late), expected);
        QCOMPARE(late.minimumSize(), atOnce.minimumSize());
        QCOMPARE(late.size(), atOnce.size());
    }

    // Where the window was at the last close and its size come back at the
    // next start, maximized too.
    void placementComesBack() {
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            w->resize(800, 600);
            w->move(100, 100);
            QTRY_COMPARE(w->pos(), QPoint(100, 100));
            QTRY_COMPARE(w->size(), QSize(800, 600));
        }
        const TIniFile saved(ini());
        QCOMPARE(saved.ReadInteger("Config", "Width", 0), 800);
        QCOMPARE(saved.ReadInteger("Config", "Height", 0), 600);
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            QCOMPARE(w->pos(), QPoint(100, 100));
            QCOMPARE(w->size(), QSize(800, 600));
            w->showMaximized();
            QTRY_VERIFY(w->isMaximized());
        }
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QTRY_VERIFY(w->isMaximized());
        QCOMPARE(w->normalGeometry().size(), QSize(800, 600));
        w->showNormal();
        QTRY_COMPARE(w->pos(), QPoint(100, 100));
        QCOMPARE(w->size(), QSize(800, 600));
    }

    // A place that no present screen shows mostly (a monitor unplugged, a
    // smaller one), or one that cannot be read, is not used: the window opens
    // where it opens without a settings file, at its laid-out size.
    void placementOffTheScreensIsNotUsed_data() {
        QTest::addColumn<QByteArray>("config");
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const auto at = [](int left, int top) {
            return "Left=" + QByteArray::number(left) + "\nTop=" + QByteArray::number(top) +
                   "\nWidth=800\nHeight=520";
        };
        QTest::newRow("far off") << at(screen.right() + 5000, 100);
        QTest::newRow("three quarters left of it") << at(screen.left() - 600, 100);
        QTest::newRow("mostly below") << at(0, screen.bottom() - 200);
        QTest::newRow("maximized there") << at(screen.right() + 5000, 100) + "\nMaximized=1";
        QTest::newRow("damaged") << QByteArray("Left=links\nTop=100\nWidth=800\nHeight=520");
        QTest::newRow("no size") << QByteArray("Left=100\nTop=100\nWidth=0\nHeight=520");
        QTest::newRow("incomplete") << QByteArray("Left=100\nTop=100\nWidth=800");
    }
    void placementOffTheScreensIsNotUsed() {
        QRect fresh;
        {
            auto w = open();
            w->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.get()));
            fresh = QRect(w->pos(), w->size());
        }
        QFETCH(QByteArray, config);
        write(ini(), "[Config]\n" + config + "\n");
        auto w = open();
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCOMPARE(QRect(w->pos(), w->size()), fresh);
        QCOMPARE(w->size(), w->minimumSize());
        QVERIFY(!w->isMaximized());
    }
};

QTEST_MAIN(TestVelmoraSettings)
#include "tst_VelmoraSettings.moc"
