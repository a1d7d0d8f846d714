/*
 * Turns the raw header bytes of a PostScript file into document information, and that into
 * PostScript for Ghostscript. On the way in, a bounded read is split into lines, the raw value of
 * each keyword is collected, and only then is it unwrapped, decoded and cleaned. A flag for values
 * cut short by the bound travels along, because a cut value is judged more leniently. On the way
 * out, values become hex strings in a pdfmark, which DocInfoProgram stores in DscBox before the
 * hook that refers to it.
 */
#include "conversion/DocInfo.h"

#include "conversion/HeaderLines.h"
#include "conversion/PdfDocEncoding.h"

#include <QStringDecoder>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cctype>
#include <optional>

#include <errno.h>
#include <unistd.h>

namespace {

// Takes off blanks and tabs only. The result is a view into the same bytes, so the caller's buffer
// must outlive it.
QByteArrayView trimmed(QByteArrayView V) {
    while (!V.isEmpty() && (V.front() == ' ' || V.front() == '\t'))
        V = V.sliced(1);
    while (!V.isEmpty() && (V.back() == ' ' || V.back() == '\t'))
        V.chop(1);
    return V;
}

bool isOctal(char C) {
    return C >= '0' && C <= '7';
}

// The bytes of a PostScript literal string that fills V, "(" to its
// matching ")", escapes resolved; nothing when V is not one. Cut: V was cut
// short by the bounded read, so a string without its end is taken as far as
// it goes.
std::optional<QByteArray> literalString(QByteArrayView V, bool Cut) {
    if (!V.startsWith('('))
        return std::nullopt;
    QByteArray Out;
    // Counts the unescaped parentheses still open: "(a(b)c)" gives "a(b)c". Escaped ones are
    // handled in the backslash branch and do not count.
    int Depth = 1;
    qsizetype I = 1;
    for (; I < V.size(); ++I) {
        const char C = V[I];
        if (C == '\\') {
            if (++I == V.size())
                break;
            const char E = V[I];
            if (isOctal(E)) {
                int Code = E - '0';
                // At most three octal digits form one byte: "\1012" gives "A" and then "2". The
                // mask below keeps the low eight bits, so "\777" gives 255.
                for (int K = 0; K < 2 && I + 1 < V.size() && isOctal(V[I + 1]); ++K)
                    Code = Code * 8 + (V[++I] - '0');
                Out += char(Code & 0xFF);
                continue;
            }
            switch (E) {
            case 'n':
                Out += '\n';
                break;
            case 'r':
                Out += '\r';
                break;
            case 't':
                Out += '\t';
                break;
            case 'b':
                Out += '\b';
                break;
            case 'f':
                Out += '\f';
                break;
            // "\\", "\(", "\)", and any other: the character itself.
            default:
                Out += E;
                break;
            }
            continue;
        }
        // An inner ")" only lowers Depth and is kept as text; the one that brings it to 0 ends the
        // loop before it is appended.
        if (C == '(')
            ++Depth;
        else if (C == ')' && --Depth == 0)
            break;
        Out += C;
    }
    if (Depth > 0)
        return Cut ? std::optional(Out) : std::nullopt;
    return I + 1 == V.size() ? std::optional(Out) : std::nullopt;
}

// The bytes of a PostScript hex string "<...>" that fills V (white space
// between the digits, an odd last digit taken as followed by 0).
std::optional<QByteArray> hexString(QByteArrayView V) {
    // "<<" opens a dictionary and "<~" an ASCII85 string, so neither is hex. There is no leniency
    // for a cut value here: without its ">" it stays plain text.
    if (V.size() < 2 || !V.startsWith('<') || !V.endsWith('>') || V.startsWith("<<") ||
        V.startsWith("<~"))
        return std::nullopt;
    QByteArray Digits;
    for (const char C : V.sliced(1, V.size() - 2)) {
        if (std::isxdigit(static_cast<unsigned char>(C)))
            Digits += C;
        else if (C != ' ' && C != '\t')
            return std::nullopt;
    }
    // "<414>" becomes the digits 4140 and so the bytes "A@".
    if (Digits.size() % 2 != 0)
        Digits += '0';
    return QByteArray::fromHex(Digits);
}

// Drops a UTF-8 sequence that the bounded read cut in two.
void dropCutSequence(QByteArray& Bytes) {
    // Three bytes back are enough, as a cut sequence lacks at least one of its four at most. With
    // E2 82 at the end, the lead byte E2 is found at Back 2 but needs 3 bytes, so both go; a
    // complete E2 82 AC stays.
    for (int Back = 1; Back <= 3 && Back <= Bytes.size(); ++Back) {
        const auto B = static_cast<unsigned char>(Bytes[Bytes.size() - Back]);
        if ((B & 0xC0) == 0x80)
            continue; // a continuation byte: look further back
        const int Length = B >= 0xF0 ? 4 : B >= 0xE0 ? 3 : B >= 0xC0 ? 2 : 1;
        if (Length > Back)
            Bytes.chop(Back);
        return;
    }
}

// Tries the strictest reading first. Latin-1 must come last because it accepts every byte sequence
// and would hide the other two.
QString decoded(QByteArray Bytes, bool Cut) {
    if (Bytes.startsWith("\xFE\xFF")) {
        // The byte-order mark is two bytes long, so an odd total means that the cut left half a
        // code unit at the end.
        if (Cut && Bytes.size() % 2 != 0)
            Bytes.chop(1);
        QStringDecoder Utf16(QStringDecoder::Utf16BE, QStringDecoder::Flag::Stateless);
        const QString Text = Utf16(QByteArrayView(Bytes).sliced(2));
        // Text of odd length or with a decoding error falls through and ends as Latin-1, since the
        // byte FE never occurs in valid UTF-8.
        if (!Utf16.hasError() && Bytes.size() % 2 == 0)
            return Text;
    }
    if (Cut)
        dropCutSequence(Bytes);
    QStringDecoder Utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString Text = Utf8(Bytes);
    if (!Utf8.hasError())
        return Text;
    return QString::fromLatin1(Bytes);
}

// Control characters as spaces, composed, cut at the bound.
QString cleaned(QString Text) {
    // Surrogate pairs are stepped over as a whole, and a lone surrogate becomes U+FFFD. This runs
    // before trimming, so control characters at either end disappear along with the blanks.
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        if (C < 0x20 || (C >= 0x7F && C <= 0x9F))
            Text[I] = u' ';
        else if (Text[I].isHighSurrogate() && I + 1 < Text.size() && Text[I + 1].isLowSurrogate())
            ++I;
        else if (Text[I].isSurrogate())
            Text[I] = QChar::ReplacementCharacter;
    }
    Text = Text.trimmed().normalized(QString::NormalizationForm_C);
    // Measured after composing, which can change the length. If unit 1024 falls inside a surrogate
    // pair, the text ends at the boundary before it; the second trim removes a blank the cut may
    // have left at the end.
    if (Text.size() > DocInfoMaxUnits) {
        QTextBoundaryFinder Characters(QTextBoundaryFinder::Grapheme, Text);
        Characters.setPosition(DocInfoMaxUnits);
        if (!Characters.isAtBoundary())
            Characters.toPreviousBoundary();
        Text.truncate(std::max<qsizetype>(Characters.position(), 0));
        Text = Text.trimmed();
    }
    return Text;
}

QString valueText(QByteArrayView Raw, bool Cut) {
    const QByteArrayView V = trimmed(Raw);
    // DSC's mark for a value given in the trailer, which is not read.
    if (V == "(atend)")
        return QString();
    // An empty string "()" still counts as found and gives an empty value; only a missing result
    // leads on to the hex form and then to the bytes as they stand.
    std::optional<QByteArray> Bytes = literalString(V, Cut);
    if (!Bytes)
        Bytes = hexString(V);
    return cleaned(decoded(Bytes ? *Bytes : V.toByteArray(), Cut));
}

// Makes one successful pread and keeps what it delivers, even if that is less than asked for. The
// end of the file counts as success with Into empty; an error gives false, also with Into empty.
bool readAt(int Fd, QByteArray& Into, qsizetype Bytes, off_t Offset) {
    Into.resize(Bytes);
    ssize_t Got = -1;
    do
        Got = ::pread(Fd, Into.data(), size_t(Bytes), Offset);
    while (Got < 0 && errno == EINTR);
    Into.resize(Got > 0 ? Got : 0);
    return Got >= 0;
}

bool plainAscii(const QString& Text) {
    for (const QChar C : Text)
        if (C.unicode() < 0x20 || C.unicode() > 0x7E || C == u'(' || C == u')' || C == u'\\')
            return false;
    return true;
}

} // namespace

TDocInfo ReadDocInfo(QByteArrayView Head) {
    static constexpr QByteArrayView Keys[] = {"%%Title:", "%%For:", "%%Creator:"};
    QByteArray Raw[3];
    bool Seen[3] = {}, Cut[3] = {};
    int Last = -1; // the keyword a "%%+" line continues
    qsizetype At = HeaderStart(Head);
    // A Head that fills the bound is taken as cut off. In a shorter one the last line ends where
    // the file does, so an unclosed "(" there is not forgiven.
    const bool Bounded = Head.size() >= DocInfoHeaderBytes;
    while (At < Head.size()) {
        const QByteArrayView Line = NextHeaderLine(Head, At);
        const bool LineCut = Bounded && At > Head.size();
        if (Line.isEmpty())
            continue;
        if (!Line.startsWith('%') || Line.startsWith("%%EndComments"))
            break;
        if (Line.startsWith("%%+")) {
            if (Last >= 0) {
                // Lines are joined with one blank before any unwrapping, so a string may span
                // them: "%%Title: (A" and "%%+ B)" give "A B". Whether the value is cut depends on
                // its last line alone.
                Raw[Last] += ' ' + trimmed(Line.sliced(3)).toByteArray();
                Cut[Last] = LineCut;
            }
            continue;
        }
        // Any other comment ends the continuation. A "%%+" after an unknown or repeated keyword is
        // therefore dropped instead of being added to an earlier value.
        Last = -1;
        for (int K = 0; K < 3; ++K)
            if (!Seen[K] && Line.startsWith(Keys[K])) {
                Seen[K] = true;
                Raw[K] = Line.sliced(Keys[K].size()).toByteArray();
                Cut[K] = LineCut;
                Last = K;
            }
    }
    // The indexes follow the order of Keys, which must match the order of the fields in TDocInfo.
    return TDocInfo{valueText(Raw[0], Cut[0]), valueText(Raw[1], Cut[1]), valueText(Raw[2], Cut[2]),
                    ReadDocOrientation(Head)};
}

// Makes its own pass over Head because its rules differ from those of ReadDocInfo: a line of code
// does not end the search here, while a section comment does.
TDocOrientation ReadDocOrientation(QByteArrayView Head) {
    qsizetype At = HeaderStart(Head);
    for (bool First = true; At < Head.size(); First = false) {
        const QByteArrayView Line = NextHeaderLine(Head, At);
        if (First && !Line.startsWith("%!PS-Adobe"))
            return TDocOrientation::None;
        // "%%BeginComments" has to be passed over before the section test, whose "%%Begin" prefix
        // would match it and end the search.
        if (!Line.startsWith("%%") || Line.startsWith("%%BeginComments"))
            continue;
        for (const QByteArrayView Section :
             {"%%EndComments", "%%Begin", "%%Page:", "%%Trailer", "%%EOF"})
            if (Line.startsWith(Section))
                return TDocOrientation::None;
        if (!Line.startsWith("%%Orientation:"))
            continue;
        // 14 is the length of "%%Orientation:". Whatever the value is, the function returns below,
        // so a later %%Orientation cannot override an unknown first one.
        const QByteArrayView Value = trimmed(Line.sliced(14));
        if (Value.startsWith("Portrait"))
            return TDocOrientation::Portrait;
        if (Value.startsWith("Landscape"))
            return TDocOrientation::Landscape;
        return TDocOrientation::None;
    }
    return TDocOrientation::None;
}

TDocInfo ReadDocInfoFile(int Fd) {
    QByteArray Head;
    if (!readAt(Fd, Head, DocInfoHeaderBytes, 0))
        return TDocInfo();
    // A DOS EPS binary file: the PostScript part starts where its header says.
    if (Head.startsWith("\xC5\xD0\xD3\xC6") && Head.size() >= 12) {
        // The offset is stored with its lowest byte first: 1E 00 00 00 means 30. The cast to
        // unsigned char keeps bytes from 80 up from being sign-extended into the higher ones.
        const auto Byte = [&Head](int I) { return quint32(static_cast<unsigned char>(Head[I])); };
        const quint32 Start = Byte(4) | Byte(5) << 8 | Byte(6) << 16 | Byte(7) << 24;
        // Overwrites Head, so Start has to be computed before. The bound applies anew from that
        // offset.
        if (!readAt(Fd, Head, DocInfoHeaderBytes, off_t(Start)))
            return TDocInfo();
    }
    return ReadDocInfo(Head);
}

QByteArray PdfTextString(const QString& Given) {
    // Composing first lets more text fit the one-byte encoding: "e" with a combining acute accent
    // becomes the single character "é".
    const QString Text = Given.normalized(QString::NormalizationForm_C);
    // Bytes that begin like a byte-order mark would be read as UTF-16 or UTF-8.
    const std::optional<QByteArray> Doc = EncodePdfDoc(Text);
    if (Doc && !Doc->startsWith("\xFE\xFF") && !Doc->startsWith("\xEF\xBB\xBF"))
        return *Doc;
    QByteArray Out("\xFE\xFF", 2);
    Out.reserve(2 + 2 * Text.size());
    // Goes by code units, high byte first, so U+20AC gives 20 AC and a surrogate pair is written
    // as its two units.
    for (const QChar C : Text) {
        Out += char(C.unicode() >> 8);
        Out += char(C.unicode() & 0xFF);
    }
    return Out;
}

QByteArray DocInfoPdfmark(const TDocInfo& Info, bool PdfA) {
    QByteArray Pairs;
    const auto Add = [&](const char* Key, const QString& Value) {
        if (Value.isEmpty() || (PdfA && !plainAscii(Value)))
            return;
        // Hex digits cannot close the string or start an escape, whatever the value holds. The
        // title "Test" alone gives "[ /Title <54657374> /DOCINFO pdfmark".
        Pairs += " /" + QByteArray(Key) + " <" + PdfTextString(Value).toHex() + '>';
    };
    Add("Title", Info.Title);
    Add("Author", Info.Author);
    Add("Creator", Info.Creator);
    return Pairs.isEmpty() ? QByteArray() : "[" + Pairs + " /DOCINFO pdfmark\n";
}

// If there was no earlier procedure, element 0 holds null, xcheck gives false and no hook is set.
// "//DscBox" is resolved while the text is scanned, so the array must already be defined then. For
// a kept-back comment the hook pops the file and the comment itself; otherwise "3 1 roll" puts the
// match result beneath them, where it waits until the earlier procedure has consumed both.
QByteArray DocInfoDscHook() {
    return "DscBox 0 currentuserparams dup /ProcessDSCComment known\n"
           "  { /ProcessDSCComment get } { pop null } ifelse put\n"
           "DscBox 0 get xcheck {\n"
           "  << /ProcessDSCComment {\n"
           "       dup (%%+) anchorsearch { pop pop //DscBox 1 get } {\n"
           "         pop //false [ (%%Title:) (%%For:) ]\n"
           "         { 2 index exch anchorsearch { pop pop pop //true exit } { pop } ifelse }\n"
           "         forall dup //DscBox exch 1 exch put\n"
           "       } ifelse\n"
           "       { pop pop } {\n"
           "         //false [ (%%Creator:) (%%+) ]\n"
           "         { 2 index exch anchorsearch { pop pop pop //true exit } { pop } ifelse }\n"
           "         forall 3 1 roll //DscBox 0 get exec { //DscBox 2 get exec } if\n"
           "       } ifelse\n"
           "     } bind >> setuserparams\n"
           "} if\n";
}

QByteArray DocOrientationProgram(TDocOrientation Orientation) {
    // The DSC device parameter as Ghostscript's own DSC procedure sets it:
    // "0" portrait, "1" landscape; a value of any other form is "none". The
    // outer mark takes what the call leaves, on success or on failure.
    const int Value = static_cast<int>(Orientation);
    // The enum's number is written out as a string, "(1)" for Landscape and "(-1)" for None, so
    // the enum values are part of what Ghostscript receives.
    return "mark mark /DSC [ /Orientation (" + QByteArray::number(Value) +
           ") ] .pdfputparams cleartomark\n";
}

QByteArray DocInfoProgram(const TDocInfo& Info, bool PdfA) {
    const QByteArray Mark = DocInfoPdfmark(Info, PdfA);
    // With nothing to set the hook is left out too, so Ghostscript goes on handling %%Title and
    // %%For itself.
    if (Mark.isEmpty())
        return QByteArray();
    // The order matters: DscBox is defined, then the hook that uses it, and then element 2 runs
    // once, so the values are set even if the input has no %%Creator line to trigger it again.
    return "/DscBox [ null false { " + Mark.trimmed() + " } bind ] def\n" + DocInfoDscHook() +
           "DscBox 2 get exec\n";
}
