#pragma once
// Test seam for the program's message boxes.
//
// In production no hook is installed and every box is shown as usual. A test
// installs a hook with ScopedModalHook; MessageDialogEx (and so ErrorMessage,
// InfoMessage, ...) then hands the hook a description of the box instead of
// showing it, and returns the modal result the hook gives. A hook that
// returns std::nullopt lets the box be shown after all (to record only).
//
//   ScopedModalHook answers(mrOk);                 // answer every box with OK
//   ErrorMessage(QStringLiteral("Boom"), dmActiveForm);
//   ASSERT_EQ(answers.requests().size(), 1);
//   EXPECT_EQ(answers.requests()[0].Text, QStringLiteral("Boom"));
//
// For windows other than message boxes (and to press the real buttons of a
// shown box) use tests/support/window/ModalAnswerer.h.
#include <QList>
#include <QPoint>
#include <QString>

#include <functional>
#include <optional>

struct TModalRequest {
    QString Title;         // the title the box would show (type caption when none was given)
    QString Text;          // the message
    int DlgType = 0;       // TMsgDlgType
    unsigned Buttons = 0;  // TMsgDlgButtons
    int DefaultButton = 0; // TMsgDlgBtn
    QPoint Pos;
    int Seconds = 0;
    int Monitor = 0; // TDefaultMonitor
};

using TModalHook = std::function<std::optional<int>(const TModalRequest&)>;

// Installs `hook` (an empty function removes it); returns the previous one.
TModalHook SetModalHook(TModalHook hook);

// Asks the installed hook; std::nullopt when there is none or it declines.
std::optional<int> AnswerModal(const TModalRequest& request);

// Installs a hook for its lifetime, records every request and answers each
// with the next queued result (the last one repeats).
class ScopedModalHook {
public:
    explicit ScopedModalHook(int result);
    explicit ScopedModalHook(QList<int> results);
    explicit ScopedModalHook(TModalHook hook);
    ~ScopedModalHook();
    ScopedModalHook(const ScopedModalHook&) = delete;
    ScopedModalHook& operator=(const ScopedModalHook&) = delete;

    const QList<TModalRequest>& requests() const { return m_requests; }

private:
    QList<TModalRequest> m_requests;
    QList<int> m_results;
    TModalHook m_custom;
    TModalHook m_previous;
};
