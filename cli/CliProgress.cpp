#include "cli/CliProgress.h"

#include "cli/CliReport.h"

namespace {

// Back to the start of the line and erase to its end.
const QString ClearLine = QStringLiteral("\r\x1b[K");

} // namespace

TCliProgress::TCliProgress(const TCliStreams& Streams, bool On, int Total, TClock Clock)
    : FStreams(Streams), FTotal(Total), FClock(std::move(Clock)) {
    if (!FClock) {
        FStarted.start();
        FClock = [this] { return FStarted.elapsed(); };
    }
    if (!On || !Streams.Terminal || !Streams.Progress)
        return;
    FWrite = Streams.Progress;
    FStreams.Out = [this, Out = Streams.Out](const QString& Line) {
        Clear();
        Out(Line);
    };
    FStreams.Err = [this, Err = Streams.Err](const QString& Text) {
        Clear();
        Err(Text);
    };
}

void TCliProgress::Update(int Done, int Failed) {
    if (!FWrite)
        return;
    const qint64 Now = FClock();
    if (Now - FLastDrawMs < MinRedrawMs)
        return;
    FLastDrawMs = Now;
    QString Text = ProgressText(Done, FTotal, Failed, Now);
    // One column spare: a line that fills the last column wraps on some terminals.
    if (const int Columns = FStreams.Columns ? FStreams.Columns() : 0; Columns > 1)
        Text.truncate(Columns - 1);
    FWrite(QStringLiteral("\r") + Text + QStringLiteral("\x1b[K"));
    FShown = true;
}

void TCliProgress::Clear() {
    if (!FShown)
        return;
    FWrite(ClearLine);
    FShown = false;
}
