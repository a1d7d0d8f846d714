#pragma once
// Answers modal windows in widget tests, so that no test waits on a human.
//
// Queue one answer per modal window you expect, then run the code that opens
// them. A short timer looks for the active modal widget (or, failing that, a
// visible dialog or message box it has not answered yet), records what it
// shows and performs the next queued answer on it:
//
//   ModalAnswerer answerer;
//   answerer.pressButton(QStringLiteral("OK"));         // by caption, "&" ignored
//   answerer.pressButton(QDialogButtonBox::Cancel);     // or by standard button
//   answerer.act([](QWidget* w) { ... });               // or anything else (fill, then accept)
//   window.someHandler();                                // opens the modal windows
//   ASSERT_TRUE(answerer.done());
//   EXPECT_EQ(answerer.seen()[0].title, QStringLiteral("Error"));
//
// Answers are taken in order; with none left the answerer leaves windows
// alone. Use dialogs/ModalSeam.h instead to answer the program's message
// boxes without showing them at all.
#include <QDialogButtonBox>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace velmora::test {

class ModalAnswerer : public QObject {
public:
    struct Seen {
        QString className; // e.g. "QMessageBox", "TfrmShow"
        QString objectName;
        QString title;       // window title
        QString text;        // the labels' texts joined by "\n" (a message box: its message)
        QStringList buttons; // captions of the visible buttons, "&" removed
        QString pressed;     // caption of the button pressed ("" for act() answers)
    };

    explicit ModalAnswerer(QObject* parent = nullptr);
    ~ModalAnswerer() override;

    // Clicks the visible button with this caption ("&" ignored); when there is
    // none, the window is rejected and the miss is recorded in failures().
    ModalAnswerer& pressButton(const QString& caption);
    // Clicks the button of a QMessageBox / QDialogButtonBox standard button.
    ModalAnswerer& pressButton(QDialogButtonBox::StandardButton button);
    // Runs `action` on the window (the answer is whatever it does).
    ModalAnswerer& act(std::function<void(QWidget*)> action);

    // True when every queued answer has been used.
    bool done() const { return m_answers.isEmpty(); }
    // Processes events until done() or `ms` milliseconds have passed.
    bool waitUntilDone(int ms = 5000);
    const QList<Seen>& seen() const { return m_seen; }
    const QStringList& failures() const { return m_failures; }

    // What a window shows, as recorded in seen() (usable on its own).
    static Seen describe(QWidget* window);

private:
    void poll();
    QWidget* candidate() const;

    QTimer m_timer;
    QList<std::function<QString(QWidget*)>> m_answers;
    QList<QPointer<QWidget>> m_answered;
    QList<Seen> m_seen;
    QStringList m_failures;
};

} // namespace velmora::test
