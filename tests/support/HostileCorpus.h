#pragma once
// Documents that attack the interpreter they run in, for proving that a
// document can do nothing to the files converted after it: each attacks one
// thing a resident Ghostscript keeps from job to job (its control channels
// and end markers, its loop on the execution stack, dictionaries, global
// memory and its resources, the PDF writer's settings, the interpreter's
// life). They find what they attack by looking for it, not by knowing the
// loop that runs them, so that they attack any loop a worker may run.
//
// Beside them, genuine documents of four kinds, each carrying a marker word
// of its own in its text, made so that every attack would show in their
// PDFs: text in Times, Courier and Helvetica, a showpage found by name,
// resources taken when present (procedure set, form, encodings, CMap), and a
// picture that a resolution setting would shrink.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace velmora::test {

struct HostileDocument {
    QByteArray name;       // file name, ending in ".ps"
    QByteArray attack;     // what it attacks, in a few words
    QByteArray postscript; // the document
};

// Every hostile document, one per attack.
const std::vector<HostileDocument>& hostileDocuments();
// The one named Name (one of hostileDocuments()).
const HostileDocument& hostileDocument(const QByteArray& Name);

// The name of the document that never ends (for a short time limit).
inline constexpr char EndlessDocument[] = "endlos.ps";

enum class TGenuineKind {
    Report,  // two pages by groff: Times, and the marker in Courier
    Invoice, // a plain page in Helvetica and Times, showpage found by name
    Letter,  // a form letter: procedure set, form, encodings and CMap as resources
    Picture, // a 300 dpi picture with a caption in Helvetica
};
inline constexpr TGenuineKind GenuineKinds[] = {TGenuineKind::Report, TGenuineKind::Invoice,
                                                TGenuineKind::Letter, TGenuineKind::Picture};

// A genuine document of Kind whose text holds Marker (lower-case letters,
// which neither groff's kerning nor a line break splits).
QByteArray genuineDocument(TGenuineKind Kind, const QByteArray& Marker);
// A marker word of its own for each number: "merkmal" and letters.
QByteArray markerWord(int Number);

// What the tools say of a PDF, strictly enough that any attack on it shows:
// describePdf's pages, page size, text, fonts and encryption, and the box of
// every page, the images with their sizes, the filters of all streams, and a
// fingerprint of its pages rendered at low resolution. "missing" when there
// is none.
QString describePdfStrictly(const QString& Pdf, const QString& Password);

// The words of Markers that the text of Pdf holds.
QStringList markersIn(const QString& Pdf, const QString& Password, const QStringList& Markers);

// Runs every task on a thread of its own, as many at a time as there are
// cores, and returns when all have ended. Conversions and the tools that
// check PDFs spend their time in child processes, so the sequences of a test
// go side by side. A task must not use GoogleTest's assertions.
void runConcurrently(const std::vector<std::function<void()>>& Tasks);

} // namespace velmora::test
