/*
 * Keeps one process-wide hook that may answer message boxes in place of the user. ScopedModalHook
 * puts its own in and restores the previous one when destroyed, so nested scopes must end in
 * reverse order.
 */
#include "dialogs/ModalSeam.h"

#include <utility>

namespace {
// Constructed on first use, so a hook set during static initialisation is kept.
TModalHook& currentHook() {
    static TModalHook hook;
    return hook;
}
} // namespace

TModalHook SetModalHook(TModalHook hook) {
    return std::exchange(currentHook(), std::move(hook));
}

std::optional<int> AnswerModal(const TModalRequest& request) {
    const TModalHook& hook = currentHook();
    if (!hook)
        return std::nullopt;
    return hook(request);
}

ScopedModalHook::ScopedModalHook(int result) : ScopedModalHook(QList<int>{result}) {}

ScopedModalHook::ScopedModalHook(QList<int> results) : m_results(std::move(results)) {
    m_previous = SetModalHook([this](const TModalRequest& request) -> std::optional<int> {
        m_requests.append(request);
        if (m_results.isEmpty())
            return std::nullopt;
        // The last result stays queued: {mrYes, mrNo} answers Yes, No, No and so on.
        return m_results.size() > 1 ? m_results.takeFirst() : m_results.first();
    });
}

ScopedModalHook::ScopedModalHook(TModalHook hook) : m_custom(std::move(hook)) {
    m_previous = SetModalHook([this](const TModalRequest& request) -> std::optional<int> {
        m_requests.append(request);
        return m_custom(request);
    });
}

ScopedModalHook::~ScopedModalHook() {
    SetModalHook(std::move(m_previous));
}
