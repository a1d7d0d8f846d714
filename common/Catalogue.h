#pragma once
// Message catalogues: GNU gettext .mo files laid out as
// <folder>/<lang>/LC_MESSAGES/<domain>.mo. Texts are looked up by text domain
// ("default" for the program's own resource texts and Qt's, "dialogs" for the
// shared dialogs); a text no catalogue holds comes back unchanged.
#include <QString>

// Looks `text` up in `domain` of the current language.
QString DGetText(const QString& domain, const QString& text);

// Looks `text` up in the "default" domain.
QString GetText(const QString& text);
