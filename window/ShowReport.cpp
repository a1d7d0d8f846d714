/*
 * Hands Ghostscript's output to the viewer unchanged and errors to the message box with their line
 * breaks adjusted; ShowOutput returns once the viewer is closed.
 */
#include "window/ShowReport.h"

#include "dialogs/MsgDialogs.h"
#include "window/Show.h"

#include <QPlainTextEdit>
#include <QRegularExpression>

void TShowReport::ClearOutput() { FViewer.memShow()->clear(); }

void TShowReport::ShowOutput(const QString& Text) { FViewer.ShowText(Text); }

QString TShowReport::DisplayText(const QString& Message) {
    // "a\rb" becomes two lines, while "\r\n" is left alone.
    static const QRegularExpression LoneCr(QStringLiteral("\r(?!\n)"));
    QString Text = Message;
    Text.replace(LoneCr, QStringLiteral("\n"));
    return Text;
}

void TShowReport::ReportError(const QString& Message) {
    ErrorMessage(DisplayText(Message), dmActiveForm);
}
