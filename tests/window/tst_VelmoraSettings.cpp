// What the main window keeps in its settings file across a restart, with the
// real Ghostscript where it matters: the stored password as typed (the PDFs
// open with it in qpdf) and a settings file of the older form.
#include "window/VelmoraMain.h"

#include "common/AnsiText.h"
#include "crypto/Crypt.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "settings/IniFile.h"
#include "support/FakeGs.h"
#include "window/HistoryCombo.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Whether qpdf opens Pdf with Password and finds nothing wrong in it.
bool QpdfChecks(const QString& Pdf, const QString& Password) {
    int exitCode = -1;
    velmora::test::runTool("qpdf", {"--password=" + Password, "--check", Pdf}, &exitCode);
    return exitCode == 0;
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
};

QTEST_MAIN(TestVelmoraSettings)
#include "tst_VelmoraSettings.moc"
