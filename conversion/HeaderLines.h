#pragma once
// The lines of a PostScript file's header, as the readers of its comments
// (document information, orientation, bounding box) walk them.
#include <QByteArrayView>

// Where the header begins: after the Ctrl-D that some print drivers put
// before it.
qsizetype HeaderStart(QByteArrayView Head);
// The line of Head that begins at At, without its end (LF, CR, or the end
// of Head); At moves past it, beyond Head's size when the line reached it.
QByteArrayView NextHeaderLine(QByteArrayView Head, qsizetype& At);
