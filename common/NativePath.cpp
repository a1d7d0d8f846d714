#include "common/NativePath.h"

namespace {

constexpr char16_t kEscapeBase = 0xDC00;

bool isContinuation(unsigned char C) {
    return (C & 0xC0) == 0x80;
}

// Length of the valid UTF-8 sequence at Data[I], or 0 when the byte there
// does not begin one (overlong forms, surrogates and values above U+10FFFF
// are invalid).
int validSequence(const unsigned char* Data, qsizetype I, qsizetype Size, char32_t& Code) {
    const unsigned char C = Data[I];
    int Length = 0;
    char32_t Min = 0;
    if (C < 0x80) {
        Code = C;
        return 1;
    }
    if (C >= 0xC2 && C <= 0xDF) {
        Length = 2;
        Code = C & 0x1F;
        Min = 0x80;
    } else if (C >= 0xE0 && C <= 0xEF) {
        Length = 3;
        Code = C & 0x0F;
        Min = 0x800;
    } else if (C >= 0xF0 && C <= 0xF4) {
        Length = 4;
        Code = C & 0x07;
        Min = 0x10000;
    } else {
        return 0;
    }
    if (I + Length > Size)
        return 0;
    for (int K = 1; K < Length; ++K) {
        if (!isContinuation(Data[I + K]))
            return 0;
        Code = (Code << 6) | (Data[I + K] & 0x3F);
    }
    if (Code < Min || Code > 0x10FFFF || (Code >= 0xD800 && Code <= 0xDFFF))
        return 0;
    return Length;
}

bool isEscapedByte(char16_t C) {
    return C >= kEscapeBase + 0x80 && C <= kEscapeBase + 0xFF;
}

void appendUtf8(QByteArray& Out, char32_t Code) {
    if (Code < 0x80) {
        Out.append(char(Code));
    } else if (Code < 0x800) {
        Out.append(char(0xC0 | (Code >> 6)));
        Out.append(char(0x80 | (Code & 0x3F)));
    } else if (Code < 0x10000) {
        Out.append(char(0xE0 | (Code >> 12)));
        Out.append(char(0x80 | ((Code >> 6) & 0x3F)));
        Out.append(char(0x80 | (Code & 0x3F)));
    } else {
        Out.append(char(0xF0 | (Code >> 18)));
        Out.append(char(0x80 | ((Code >> 12) & 0x3F)));
        Out.append(char(0x80 | ((Code >> 6) & 0x3F)));
        Out.append(char(0x80 | (Code & 0x3F)));
    }
}

QString hexEscape(unsigned Byte) {
    return QStringLiteral("\\x%1").arg(Byte, 2, 16, QLatin1Char('0'));
}

// A C1 control (U+0080..U+009F), which some terminals obey as the ESC
// sequence it stands for; \u keeps it apart from a byte that is not UTF-8.
QString c1Escape(char16_t C) {
    return QStringLiteral("\\u%1").arg(unsigned(C), 4, 16, QLatin1Char('0'));
}

// Text with what a terminal would act on written out; KeepLines leaves line
// breaks and tabs as they are.
QString showable(const QString& Text, bool KeepLines) {
    QString Shown;
    Shown.reserve(Text.size());
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const char16_t C = Text[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < Text.size() && Text[I + 1].isLowSurrogate()) {
            Shown.append(Text[I]);
            Shown.append(Text[++I]);
        } else if (isEscapedByte(C)) {
            Shown.append(hexEscape(C - kEscapeBase));
        } else if (KeepLines && (C == u'\n' || C == u'\t')) {
            Shown.append(Text[I]);
        } else if (C == u'\n') {
            Shown.append(QStringLiteral("\\n"));
        } else if (C == u'\r') {
            Shown.append(QStringLiteral("\\r"));
        } else if (C == u'\t') {
            Shown.append(QStringLiteral("\\t"));
        } else if (C < 0x20 || C == 0x7F) {
            Shown.append(hexEscape(C));
        } else if (C >= 0x80 && C <= 0x9F) {
            Shown.append(c1Escape(C));
        } else {
            Shown.append(Text[I]);
        }
    }
    return Shown;
}

} // namespace

QString DecodePath(const QByteArray& Native) {
    const auto* Data = reinterpret_cast<const unsigned char*>(Native.constData());
    const qsizetype Size = Native.size();
    QString Path;
    Path.reserve(Size);
    for (qsizetype I = 0; I < Size;) {
        char32_t Code = 0;
        const int Length = validSequence(Data, I, Size, Code);
        if (Length == 0) {
            Path.append(QChar(char16_t(kEscapeBase + Data[I])));
            ++I;
            continue;
        }
        if (Code >= 0x10000) {
            Path.append(QChar(QChar::highSurrogate(Code)));
            Path.append(QChar(QChar::lowSurrogate(Code)));
        } else {
            Path.append(QChar(char16_t(Code)));
        }
        I += Length;
    }
    return Path;
}

QByteArray EncodePath(const QString& Path) {
    QByteArray Out;
    Out.reserve(Path.size());
    for (qsizetype I = 0; I < Path.size(); ++I) {
        const char16_t C = Path[I].unicode();
        if (QChar::isHighSurrogate(C) && I + 1 < Path.size() && Path[I + 1].isLowSurrogate()) {
            appendUtf8(Out, QChar::surrogateToUcs4(C, Path[I + 1].unicode()));
            ++I;
        } else if (isEscapedByte(C)) {
            Out.append(char(C - kEscapeBase));
        } else {
            // A lone surrogate that no folder listing produced: its three
            // bytes, so that it is at least kept apart from every other name.
            appendUtf8(Out, C);
        }
    }
    return Out;
}

bool HasUndecodableBytes(const QString& Path) {
    for (QChar C : Path)
        if (isEscapedByte(C.unicode()))
            return true;
    return false;
}

QString ShowablePath(const QString& Path) {
    return showable(Path, false);
}

QString ShowableText(const QString& Text) {
    return showable(Text, true);
}
