#include "dialogs/StatusLabel.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>

TStatusLabel::TStatusLabel(QWidget* Parent) : QLabel(Parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Any width will do, and it takes what the window has to spare.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QString TStatusLabel::ShownText() const {
    return fontMetrics().elidedText(text(), Qt::ElideMiddle, TextArea().width());
}

QSize TStatusLabel::sizeHint() const {
    return minimumSizeHint();
}

QSize TStatusLabel::minimumSizeHint() const {
    // One line high whatever the text; as narrow as an ellipsis.
    const QMargins m = contentsMargins();
    const QFontMetrics fm = fontMetrics();
    return {fm.horizontalAdvance(QStringLiteral("…")) + m.left() + m.right() + 2 * margin(),
            fm.height() + m.top() + m.bottom() + 2 * margin()};
}

bool TStatusLabel::event(QEvent* Event) {
    // Before the tooltip is looked up, so that it matches the present width
    // even when the label has not been painted since its text changed.
    if (Event->type() == QEvent::ToolTip)
        UpdateToolTip();
    return QLabel::event(Event);
}

void TStatusLabel::paintEvent(QPaintEvent* /*Event*/) {
    UpdateToolTip();
    QPainter painter(this);
    style()->drawItemText(&painter, TextArea(),
                          QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), ShownText(), foregroundRole());
}

QRect TStatusLabel::TextArea() const {
    return contentsRect().adjusted(margin(), margin(), -margin(), -margin());
}

void TStatusLabel::UpdateToolTip() {
    const QString tip = Elided() ? text() : QString();
    if (toolTip() != tip)
        setToolTip(tip);
}
