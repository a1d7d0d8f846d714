#pragma once
// Turning Ghostscript's console output into the lines the output viewer shows.
// One streaming filter, free of widgets and processes, so that the judgement
// "converted or not" can be checked on byte strings of every awkward shape.
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>

// Code page of Ghostscript's console output.
inline constexpr int GsOutputCodePage = 850;

// The line shown in place of the lines a TGsOutputFilter left out.
QString GsOmissionLine(qsizetype OmittedBytes);

// The lines of Ghostscript's output that are left to show, every line
// beginning with "%%" (Ghostscript's comments) dropped; no line left means
// the conversion went well. Fed piece by piece, in one pass and in bounded
// memory, for output as large as Ghostscript cares to write.
//
// Feed() takes the output in chunks of any size as they arrive, Finish() ends
// the last line; then Clean() and Lines() give the verdict and what to show.
//
// - Lines are split and judged on the raw bytes: zero bytes are dropped, a
//   line ends at LF (a CR right before it belongs to the line end, also when
//   the two arrive in different chunks, or with zero bytes between them); a
//   lone CR stays inside its line; a last line without LF is a line.
// - A line whose first two bytes are "%%" is a comment and dropped, however
//   long it is. Every other line counts: Clean() is true when not a single
//   one came, including the lines left out below.
// - Of the remaining lines ("shown lines"), each counted as its bytes plus
//   one for its line end, the first ones that fit into KeepHead bytes and the
//   last ones that fit into KeepTail bytes are kept; lines never are cut.
//   Between them Lines() puts GsOmissionLine(Omitted()) when anything was
//   left out. Output whose shown lines fit into KeepHead comes out whole.
// - Only kept lines are decoded from code page 850, and only as whole parts
//   when Lines() is asked, so no character is ever split by a chunk boundary.
// - Memory: at most KeepHead + KeepTail bytes of kept lines plus the carried
//   part of the current line, which holds no more than the line could still
//   be kept with (max of the head's room and KeepTail); a longer line is only
//   counted, never stored. RetainedBytes() reports what is held.
//
// Lines(), Clean() and Omitted() describe the lines ended so far; a line
// still open counts once Finish() ends it. One thread at a time.
class TGsOutputFilter {
public:
    // DropComments false keeps "%%" lines too (for standard error, which is
    // shown as it came).
    explicit TGsOutputFilter(qsizetype KeepHead = 1 << 20, qsizetype KeepTail = 1 << 20,
                             bool DropComments = true);

    void Feed(QByteArrayView Chunk);
    // Ends a last line that came without a line break. Feeding on afterwards
    // begins a new line.
    void Finish();

    // No line other than comments came: the conversion went well.
    bool Clean() const { return FShownLines == 0; }
    // The kept head lines, the omission line if any, the kept tail lines.
    QStringList Lines() const;
    // Lines() joined by line feeds, made without a string per line: what a
    // file that printed megabytes shows takes its size once, not three times.
    QString Text() const;
    // Bytes of shown lines left out between head and tail.
    qsizetype Omitted() const { return FShownBytes - FHead.size() - FTailUsed; }
    // Bytes of memory held for kept lines and the carried line.
    qsizetype RetainedBytes() const;

private:
    enum class TLineKind { Undecided, Comment, Shown };

    void feedPiece(const char* Data, qsizetype Size, bool MayHoldZeros);
    void appendRun(const char* Data, qsizetype Size);
    void endLine(bool StripCR);
    void keepLine(const char* Data, qsizetype Size, bool Stored);
    qsizetype lineRoom() const;
    void tailPush(QByteArrayView Content);
    void tailDropOldest();
    void tailGrow(qsizetype Needed);
    QByteArray tailBytes() const;
    void resetLine();

    qsizetype FKeepHead;
    qsizetype FKeepTail;
    bool FDropComments;

    QByteArray FHead; // kept first lines, each ended by LF
    bool FHeadOpen = true;
    QByteArray FTail; // ring of the last lines, each ended by LF
    qsizetype FTailStart = 0;
    qsizetype FTailUsed = 0;

    qsizetype FShownLines = 0;
    qsizetype FShownBytes = 0;

    // The line being read: its bytes without zeros, as long as it could
    // still be kept; its length is counted on regardless.
    QByteArray FLine;
    qsizetype FLineSize = 0;
    char FLineStart[2] = {};
    TLineKind FLineKind = TLineKind::Undecided;
    bool FLineTooLong = false;
    bool FLineEndsCR = false;
};
