#pragma once
// Message catalogues: GNU gettext .mo files laid out as
// <folder>/<lang>/LC_MESSAGES/<domain>.mo. Texts are looked up by text domain
// ("default" for the program's own resource texts and Qt's, "dialogs" for the
// shared dialogs); a text no catalogue holds comes back unchanged.
//
// Start-up calls InitCatalogues() once, before the first window is created,
// loads Qt's own catalogue in the same language (the file dialog, the file
// list's headers) and installs a CatalogueTranslator after it, so that the
// "default" domain serves Qt's texts first (Qt asks the translator installed
// last first) and Qt's catalogue the texts the domain does not hold:
//
//   QApplication app(argc, argv);
//   InitCatalogues();
//   QTranslator qtCatalogue;
//   if (LoadQtCatalogue(qtCatalogue))
//       app.installTranslator(&qtCatalogue);
//   CatalogueTranslator ownTexts;
//   app.installTranslator(&ownTexts);
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QTranslator>

// Looks `text` up in `domain` of the current language.
QString DGetText(const QString& domain, const QString& text);

// Looks `text` up in the "default" domain.
QString GetText(const QString& text);

// The catalogue language: LANG with everything from its first "." dropped
// ("de_DE.UTF-8" -> "de_DE"); when LANG is unset or empty, the system's
// language setting. "C" and "POSIX" mean no translation (empty result).
QString CatalogueLanguageFromEnvironment();

// The folders searched for catalogues, in order: "locale" beside the
// executable, share/locale beside its bin folder when that exists (an
// installed tree that was moved), then the install prefix's share/locale.
QStringList DefaultCatalogueFolders(const QString& exeDir);

// Chooses the language and the folders; catalogues of any domain are read
// on first use. For each folder in order, the catalogue of the full language
// code is preferred to that of its first two letters. An empty language
// switches translation off.
void InitCatalogues(const QStringList& folders, const QString& language);

// The usual start-up form: folders beside the running executable and the
// language from the environment. Needs a QCoreApplication.
void InitCatalogues();

// The language InitCatalogues chose (empty when none).
QString CatalogueLanguage();

// Loads Qt's own catalogue, qtbase_<language>.qm from Folder, in the language
// InitCatalogues chose: the full code first, then its first two letters.
// False (and Translator unchanged) when there is no language or no such file.
bool LoadQtCatalogue(QTranslator& Translator, const QString& Folder);
// The same from Qt's translations folder (QLibraryInfo::TranslationsPath).
bool LoadQtCatalogue(QTranslator& Translator);

// One compiled catalogue (.mo, either byte order). Only the first form of a
// plural entry is served; entries with a message context are kept under
// "context\x04id" as gettext stores them.
class MoCatalogue {
public:
    // Reads `path`; false (and an empty catalogue) when the file is missing
    // or not a well-formed catalogue.
    bool load(const QString& path);
    // Parses catalogue bytes; false for anything malformed.
    bool parse(const QByteArray& data);
    // The translation of a UTF-8 message id, or a null QString.
    QString find(const QByteArray& msgid) const;
    qsizetype size() const { return m_entries.size(); }

private:
    QHash<QByteArray, QByteArray> m_entries;
};

// Serves Qt's own translatable texts ("OK", "&Yes", "Cancel", ...) from the
// "default" domain, whatever their Qt context.
class CatalogueTranslator : public QTranslator {
public:
    using QTranslator::QTranslator;
    QString translate(const char* context, const char* sourceText,
                      const char* disambiguation = nullptr, int n = -1) const override;
    bool isEmpty() const override { return false; }
};
