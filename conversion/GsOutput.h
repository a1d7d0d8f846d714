#pragma once
// Turning Ghostscript's console output into the lines the output viewer shows.
// Pure functions, so that the judgement "converted or not" can be checked on
// byte strings of every awkward shape.
#include <QByteArray>
#include <QString>
#include <QStringList>

// Code page of Ghostscript's console output.
inline constexpr int GsOutputCodePage = 850;

// Zero bytes dropped, decoded from code page 850, and line ends made uniform:
// every CR LF and every lone LF becomes CR LF; a lone CR stays as it is.
QString DecodeGsText(const QByteArray& Output);

// The lines of a normalised text: the pieces between CR LF pairs. A line
// break at the very end does not begin a further line; an empty line
// elsewhere is a line; an empty text has no lines.
QStringList SplitGsLines(const QString& Text);

// The lines of standard output that are left to show: decoded, split, and
// every line beginning with "%%" dropped (Ghostscript's comments). No line
// left means the conversion went well.
QStringList FilterGsOutput(const QByteArray& Output);
