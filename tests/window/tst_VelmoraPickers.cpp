// The main window's directory buttons and information box, with the real
// directory dialog answered by the test.
#include "window/VelmoraMain.h"

#include "common/VersionInfo.h"
#include "dialogs/ModalSeam.h"
#include "dialogs/MsgDialogs.h"
#include "dialogs/ShellDirDlg.h"
#include "support/window/ModalAnswerer.h"
#include "window/HistoryCombo.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using velmora::test::ModalAnswerer;

// Each test opens its own window, arms a ModalAnswerer, calls a button's handler and then reads
// the fields. The answerer must be armed before the click, since the checks right after it expect
// the dialog to be answered and closed already.
class TestVelmoraPickers : public QObject {
    Q_OBJECT

    QTemporaryDir tmp;
    // Set once by initTestCase(), then the expected start folder wherever the fields are empty.
    QString docs;

    // Answers the next directory dialog: records its title and start folder,
    // then accepts `choice` (or cancels when it is empty).
    struct DialogAnswer {
        QString title, start;
    };
    // `seen` is captured by reference and must outlive the dialog; `choice` is copied. A failed
    // QVERIFY inside the lambda leaves only the lambda, so the test goes on with `seen` still
    // empty.
    void answer(ModalAnswerer& answerer, DialogAnswer& seen, const QString& choice) {
        answerer.act([&seen, choice](QWidget* window) {
            auto* dialog = qobject_cast<TShellDirDialog*>(window);
            QVERIFY(dialog);
            seen.title = dialog->windowTitle();
            auto* combo = dialog->findChild<QComboBox*>("cbxSelectedDir");
            // Read before setEditText() below overwrites the same combo box, or the start folder
            // would be lost.
            seen.start = combo->currentText();
            if (choice.isEmpty()) {
                dialog->reject();
                return;
            }
            combo->setEditText(choice);
            dialog->accept();
        });
    }
    std::unique_ptr<TfrmVelmora> open() {
        // All windows share this ini path, so what one window saves there the next one can load.
        return std::make_unique<TfrmVelmora>(nullptr, tmp.path() + "/velmora.ini");
    }
    // Gives null for an unknown name or another widget type; the callers use the result unchecked.
    static THistoryCombo* combo(TfrmVelmora& w, const char* name) {
        return w.findChild<THistoryCombo*>(name);
    }

private slots:
    void initTestCase() {
        docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Checked before mkpath(), so that no folder is made outside the build tree. A failure
        // here makes Qt Test skip all the tests.
        QVERIFY(docs.startsWith(VELMORA_BINARY_DIR)); // inside the test's own home
        QVERIFY(QDir().mkpath(docs));
        QVERIFY(QDir().mkpath(tmp.path() + "/ps"));
        QVERIFY(QDir().mkpath(tmp.path() + "/pdf"));
    }

    void sourceFillsEmptyDestinationAndFiles() {
        auto w = open();
        QCOMPARE(w->DefPath(), docs);
        ModalAnswerer answerer;
        DialogAnswer seen;
        answer(answerer, seen, tmp.path() + "/ps");
        w->btnPsDirClick();
        QVERIFY(answerer.done());
        QCOMPARE(seen.title, QString("Verzeichnis mit PS-Dateien"));
        // absolutePath() on both sides drops a trailing slash, so "/x/ps/" and "/x/ps" count as
        // equal. The field checks below compare raw text instead.
        QCOMPARE(QDir(seen.start).absolutePath(),
                 QDir(docs).absolutePath()); // empty field: documents
        // The dialog was given the path without a final slash; the field must show it with one.
        const QString chosen = tmp.path() + "/ps/";
        QCOMPARE(combo(*w, "edtPsDir")->currentText(), chosen);
        QCOMPARE(combo(*w, "edtPsDir")->HistoryList().Strings(0), chosen);
        QCOMPARE(combo(*w, "edtPdfDir")->currentText(), chosen);
        QCOMPARE(combo(*w, "edtPsFiles")->currentText(), QString("*.ps"));
        QCOMPARE(combo(*w, "edtPsFiles")->HistoryList().Strings(0), QString("*.ps"));

        // With text in them the other two fields stay as they are.
        combo(*w, "edtPdfDir")->setEditText("/elsewhere/");
        combo(*w, "edtPsFiles")->setEditText("a.ps");
        ModalAnswerer again;
        DialogAnswer seen2;
        answer(again, seen2, tmp.path() + "/pdf");
        w->btnPsDirClick();
        QCOMPARE(combo(*w, "edtPdfDir")->currentText(), QString("/elsewhere/"));
        QCOMPARE(combo(*w, "edtPsFiles")->currentText(), QString("a.ps"));
    }

    void destinationStartsAtSourceThenDocuments() {
        auto w = open();
        combo(*w, "edtPsDir")->setEditText(tmp.path() + "/ps/");
        ModalAnswerer answerer;
        DialogAnswer seen;
        answer(answerer, seen, tmp.path() + "/pdf");
        w->DestSelectBtnClick();
        QCOMPARE(seen.title, QString("Verzeichnis für Pdf-Dateien"));
        QCOMPARE(QDir(seen.start).absolutePath(), QDir(tmp.path() + "/ps").absolutePath());
        QCOMPARE(combo(*w, "edtPdfDir")->currentText(), tmp.path() + "/pdf/");

        // The first pick left ".../pdf/" in the destination, so both fields are cleared to reach
        // the fallback to documents.
        combo(*w, "edtPsDir")->setEditText(QString());
        combo(*w, "edtPdfDir")->setEditText(QString());
        ModalAnswerer cancel;
        DialogAnswer seen2;
        // An empty choice makes answer() reject the dialog.
        answer(cancel, seen2, QString());
        w->DestSelectBtnClick();
        QCOMPARE(QDir(seen2.start).absolutePath(), QDir(docs).absolutePath());
        QVERIFY(combo(*w, "edtPdfDir")->currentText().isEmpty()); // cancelled: unchanged
    }

    void ghostscriptFolderHasNoHistory() {
        auto w = open();
        // A plain QLineEdit, which combo() would not find.
        auto* gs = w->findChild<QLineEdit*>("edtGsDir");
        gs->setText(tmp.path() + "/pdf");
        ModalAnswerer answerer;
        DialogAnswer seen;
        answer(answerer, seen, tmp.path() + "/ps");
        w->btnGsDirClick();
        QCOMPARE(seen.title, QString("Ghostscript-Verzeichnis:"));
        // Here the dialog starts at the field's own folder.
        QCOMPARE(QDir(seen.start).absolutePath(), QDir(tmp.path() + "/pdf").absolutePath());
        QCOMPARE(gs->text(), tmp.path() + "/ps/");
    }

    void informationBox() {
        auto w = open();
        // Records the message box and answers it with mrOk, so none waits for a user.
        ScopedModalHook answers(mrOk);
        w->btnInfoClick();
        QCOMPARE(answers.requests().size(), 1);
        QCOMPARE(answers.requests()[0].DlgType, int(mtInformation));
        const QStringList lines = answers.requests()[0].Text.split("\r\n");
        // Exactly three parts also means that no line break follows the last line.
        QCOMPARE(lines.size(), 3);
        // applicationFilePath() names the running test here, not the program, so the expected text
        // is built from the same file.
        QCOMPARE(lines[0],
                 GetVersionText(QCoreApplication::applicationFilePath(), "Velmora", "3.1"));
        QCOMPARE(lines[1], ProgramMakerLine());
        QCOMPARE(lines[2], ProgramContactLine());
        // The program itself carries its version block.
        QCOMPARE(InfoText(VELMORA_BIN_DIR "/velmora").section("\r\n", 0, 0),
                 QString("Velmora (Vers. 3.1.0)"));
    }
};

// Creates the application object that the widgets need before any test runs. The moc include
// follows because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestVelmoraPickers)
#include "tst_VelmoraPickers.moc"
