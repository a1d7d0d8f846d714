/*
 * Queues answers as functions and lets a timer perform them on windows as they appear. The
 * pressButton overloads and act only append to the queue and start the timer; poll, run from
 * whatever event loop is active, picks a window through candidate, records it with describe and
 * calls the next answer. The timer therefore also fires inside the nested loop of a blocking
 * dialog, and poll can be entered again while an answer is still running.
 */
#include "support/window/ModalAnswerer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>

namespace velmora::test {

namespace {

// The doubled mark has to be parked before single ones are removed: "&Save && quit" becomes "&Save
// \x01 quit", then "Save \x01 quit", then "Save & quit".
QString plainCaption(QString caption) {
    // "&&" is a literal ampersand; a single "&" marks the shortcut.
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return caption;
}

QList<QAbstractButton*> visibleButtons(QWidget* window) {
    QList<QAbstractButton*> buttons;
    // findChildren also descends into dialogs that are children of this window; the window() test
    // leaves their buttons out.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        if (b->isVisible() && b->window() == window)
            buttons.append(b);
    return buttons;
}

} // namespace

ModalAnswerer::ModalAnswerer(QObject* parent) : QObject(parent) {
    // Short enough to answer at once, long enough not to spin an idle test.
    m_timer.setInterval(5);
    connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
}

ModalAnswerer::~ModalAnswerer() = default;

namespace {

// Closes a window that could not be answered as asked, so the test goes on.
void dismiss(QWidget* window) {
    // reject() also ends a blocking exec() of the dialog, with the result Rejected.
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    else
        window->close();
}

} // namespace

ModalAnswerer& ModalAnswerer::pressButton(const QString& caption) {
    // The caption is captured by value, because the answer runs later from poll. Both sides are
    // compared in plain form, so "&OK" on the button matches "OK" here.
    m_answers.append([this, caption](QWidget* window) -> QString {
        const QString wanted = plainCaption(caption);
        for (QAbstractButton* b : visibleButtons(window)) {
            if (plainCaption(b->text()) == wanted) {
                b->click();
                return wanted;
            }
        }
        m_failures
            << QStringLiteral("no button \"%1\" in \"%2\"").arg(wanted, window->windowTitle());
        dismiss(window);
        return QString();
    });
    m_timer.start();
    return *this;
}

ModalAnswerer& ModalAnswerer::pressButton(QDialogButtonBox::StandardButton button) {
    m_answers.append([this, button](QWidget* window) -> QString {
        QAbstractButton* target = nullptr;
        // A message box is asked directly first. Otherwise the first button box in the window that
        // has the button supplies it; target stays null when none does.
        if (auto* box = qobject_cast<QMessageBox*>(window))
            target = box->button(QMessageBox::StandardButton(int(button)));
        if (!target)
            for (auto* bb : window->findChildren<QDialogButtonBox*>())
                if ((target = bb->button(button)))
                    break;
        if (target && target->isVisible()) {
            // The caption is read before the click, since the click may close the window and
            // destroy the button.
            const QString caption = plainCaption(target->text());
            target->click();
            return caption;
        }
        m_failures << QStringLiteral("no standard button %1 in \"%2\"")
                          .arg(int(button))
                          .arg(window->windowTitle());
        dismiss(window);
        return QString();
    });
    m_timer.start();
    return *this;
}

ModalAnswerer& ModalAnswerer::act(std::function<void(QWidget*)> action) {
    m_answers.append([action = std::move(action)](QWidget* window) -> QString {
        action(window);
        return QString();
    });
    m_timer.start();
    return *this;
}

bool ModalAnswerer::waitUntilDone(int ms) {
    QDeadlineTimer deadline(ms);
    // Each round handles events for about 10 ms at most, so the deadline is looked at regularly;
    // the answering timer fires in here.
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

ModalAnswerer::Seen ModalAnswerer::describe(QWidget* window) {
    Seen seen;
    seen.className = QString::fromLatin1(window->metaObject()->className());
    seen.objectName = window->objectName();
    seen.title = window->windowTitle();
    if (auto* box = qobject_cast<QMessageBox*>(window)) {
        seen.text = box->text();
    } else {
        QStringList texts;
        for (QLabel* label : window->findChildren<QLabel*>())
            if (label->isVisible() && !label->text().isEmpty())
                texts << label->text();
        seen.text = texts.join(QLatin1Char('\n'));
    }
    for (QAbstractButton* b : visibleButtons(window))
        seen.buttons << plainCaption(b->text());
    return seen;
}

QWidget* ModalAnswerer::candidate() const {
    // A QPointer turns null when its window is deleted, so a new window that happens to get the
    // same address still counts as fresh.
    const auto fresh = [this](QWidget* w) {
        if (!w || !w->isVisible())
            return false;
        for (const QPointer<QWidget>& p : m_answered)
            if (p == w)
                return false;
        return true;
    };
    if (QWidget* modal = QApplication::activeModalWidget(); fresh(modal))
        return modal;
    // Boxes shown without blocking (a timed message box) are no modal widget.
    for (QWidget* w : QApplication::topLevelWidgets())
        if ((qobject_cast<QMessageBox*>(w) || qobject_cast<QDialog*>(w)) && fresh(w))
            return w;
    return nullptr;
}

void ModalAnswerer::poll() {
    if (m_answers.isEmpty()) {
        m_timer.stop();
        return;
    }
    QWidget* window = candidate();
    if (!window)
        return;
    // A window being shown may not have laid out its buttons yet.
    if (!window->isVisible() || visibleButtons(window).isEmpty()) {
        // A dialog without visible buttons is answered anyway, as an act() answer may need none.
        // Other windows are left for a later tick.
        if (!qobject_cast<QDialog*>(window))
            return;
    }
    // Marking the window and taking the answer off the queue both happen before the answer runs.
    // If the answer opens another modal window, the nested poll must neither pick this window
    // again nor repeat this answer.
    m_answered.append(window);
    // Recorded beforehand, because the answer may close or delete the window.
    Seen seen = describe(window);
    const auto answer = m_answers.takeFirst();
    seen.pressed = answer(window);
    // Appended only after the answer returns, so a window answered from within this answer stands
    // earlier in seen(). For the same reason done() can already be true while the last answer is
    // still at work.
    m_seen.append(seen);
    if (m_answers.isEmpty())
        m_timer.stop();
}

} // namespace velmora::test
