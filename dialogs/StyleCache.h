#pragma once
// Pictures of the widget style that the first paint of a window needs, read
// before it. The Fusion style draws a group box's frame from a picture in
// Qt's own resources and reads it by name, without saying what it is; Qt then
// loads every image plugin of the system (SVG, GIF, ICO, JPEG and what they
// link) to ask each whether it knows the file, some 2 ms before the first
// paint. Read here as the PNG it is, it goes into the pixmap cache under the
// key the style looks for, and no plugin is loaded.
#include <QPixmap>

// The group box frame as the cache now holds it; a null pixmap when the
// style is not Fusion (which would not draw it) or the picture is missing.
// Called in the GUI thread once the application object exists.
QPixmap PreloadGroupBoxFrame();
