/*
 * Looks texts up in compiled gettext catalogues, with one language, folder list and cache for the
 * whole process. InitCatalogues sets the language and folders and empties the cache; the first
 * DGetText for a domain then searches the folders and parses the file, and later lookups are
 * answered from memory. CatalogueTranslator brings Qt's texts to the same lookup, and
 * LoadQtCatalogue follows the same language. Until a language is set, texts come back unchanged.
 */
#include "common/Catalogue.h"

#include <QDir>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMutex>
#include <QMutexLocker>

#include <map>
#include <optional>

#ifndef VELMORA_INSTALL_LOCALEDIR
// Used when the build does not define the folder itself.
#define VELMORA_INSTALL_LOCALEDIR "/usr/local/share/locale"
#endif

namespace {

// Also tells the byte order: read the wrong way round, it gives 0xde120495.
constexpr quint32 kMoMagic = 0x950412de;

// Puts the word together byte by byte, so neither alignment nor the host's byte order matters. The
// caller makes sure that four bytes follow offset.
quint32 readWord(const QByteArray& data, qsizetype offset, bool bigEndian) {
    const auto* p = reinterpret_cast<const unsigned char*>(data.constData()) + offset;
    if (bigEndian)
        return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
    return (quint32(p[3]) << 24) | (quint32(p[2]) << 16) | (quint32(p[1]) << 8) | p[0];
}

// A string of the catalogue through its descriptor (length, offset), checked
// against the file's size. msgfmt stores a NUL after each string, but the
// length alone is authoritative.
std::optional<QByteArray> readString(const QByteArray& data, quint32 descriptor, bool bigEndian) {
    // Both words of the descriptor must fit. parse has refused data under 20 bytes, so the
    // difference is not negative.
    if (qsizetype(descriptor) > data.size() - 8)
        return std::nullopt;
    const quint32 length = readWord(data, descriptor, bigEndian);
    const quint32 offset = readWord(data, descriptor + 4, bigEndian);
    // Compares with the space left instead of adding offset and length: in 100 bytes, offset 90
    // leaves 10, so length 20 is refused.
    if (qsizetype(offset) > data.size() || qsizetype(length) > data.size() - qsizetype(offset))
        return std::nullopt;
    return data.mid(offset, length);
}

// The mutex guards the three other fields.
struct CatalogueState {
    QMutex mutex;
    QStringList folders;
    QString language;
    // Loaded domains; a domain without any catalogue is stored empty so that
    // the folders are searched only once.
    std::map<QString, MoCatalogue> domains;
};

// Created on first use, so a lookup made while other static objects are being set up finds it
// ready.
CatalogueState& state() {
    static CatalogueState s;
    return s;
}

// For "de_DE" each folder is tried with "de_DE", then "de", before the next folder; a short code
// in an earlier folder thus wins over the full code in a later one.
MoCatalogue loadDomain(const QStringList& folders, const QString& language, const QString& domain) {
    MoCatalogue catalogue;
    if (language.isEmpty())
        return catalogue;
    QStringList codes{language};
    if (language.size() > 2)
        codes << language.left(2);
    for (const QString& folder : folders) {
        for (const QString& code : codes) {
            const QString path = folder + QLatin1Char('/') + code +
                                 QStringLiteral("/LC_MESSAGES/") + domain + QStringLiteral(".mo");
            // A damaged file does not end the search; the next candidate is tried.
            if (QFileInfo(path).isFile() && catalogue.load(path))
                return catalogue;
        }
    }
    return MoCatalogue();
}

} // namespace

bool MoCatalogue::load(const QString& path) {
    m_entries.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    return parse(file.readAll());
}

// Entries are gathered in a local table and moved in at the very end, so a file that turns out
// malformed halfway leaves the catalogue empty rather than partly filled.
bool MoCatalogue::parse(const QByteArray& data) {
    m_entries.clear();
    // The five header words read below take 20 bytes.
    if (data.size() < 20)
        return false;
    bool bigEndian = false;
    if (readWord(data, 0, false) != kMoMagic) {
        if (readWord(data, 0, true) != kMoMagic)
            return false;
        bigEndian = true;
    }
    // Major revision 0 and 1 share the layout used here.
    if ((readWord(data, 4, bigEndian) >> 16) > 1)
        return false;
    const quint32 count = readWord(data, 8, bigEndian);
    const quint32 originals = readWord(data, 12, bigEndian);
    const quint32 translations = readWord(data, 16, bigEndian);
    // Each descriptor takes 8 bytes, so 1000 bytes hold at most 125. Checked before reserve, which
    // would otherwise ask for memory by an unchecked count.
    if (quint64(count) * 8 > quint64(data.size()))
        return false;
    QHash<QByteArray, QByteArray> entries;
    entries.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const quint64 o = quint64(originals) + quint64(i) * 8;
        const quint64 t = quint64(translations) + quint64(i) * 8;
        // The sums are made in 64 bits and checked before the casts below, where one beyond 32
        // bits would wrap to a small, wrong offset. readString does the exact check.
        if (o > quint64(data.size()) || t > quint64(data.size()))
            return false;
        const auto original = readString(data, quint32(o), bigEndian);
        const auto translation = readString(data, quint32(t), bigEndian);
        if (!original || !translation)
            return false;
        if (original->isEmpty())
            continue; // the header entry
        // Plural entries hold "singular\0plural"; serve the first forms.
        const QByteArray key = original->left(
            original->indexOf('\0') < 0 ? original->size() : original->indexOf('\0'));
        const qsizetype nul = translation->indexOf('\0');
        // An empty value means untranslated and is not stored, so that find returns null and the
        // source text is shown.
        const QByteArray value = nul < 0 ? *translation : translation->left(nul);
        if (!value.isEmpty())
            entries.insert(key, value);
    }
    m_entries = std::move(entries);
    return true;
}

// Stored values are not empty, so a null result means that the id is missing; DGetText relies on
// that.
QString MoCatalogue::find(const QByteArray& msgid) const {
    const auto it = m_entries.constFind(msgid);
    if (it == m_entries.constEnd())
        return QString();
    return QString::fromUtf8(*it);
}

QString DGetText(const QString& domain, const QString& text) {
    if (text.isEmpty())
        return text; // the empty id is the catalogue's header, never a translation
    CatalogueState& s = state();
    // Held while a catalogue is read too: other threads wait, and a domain is loaded once.
    QMutexLocker lock(&s.mutex);
    if (s.language.isEmpty())
        return text;
    auto it = s.domains.find(domain);
    if (it == s.domains.end())
        it = s.domains.emplace(domain, loadDomain(s.folders, s.language, domain)).first;
    const QString translated = it->second.find(text.toUtf8());
    return translated.isNull() ? text : translated;
}

QString GetText(const QString& text) {
    return DGetText(QStringLiteral("default"), text);
}

QString CatalogueLanguageFromEnvironment() {
    QString language = qEnvironmentVariable("LANG");
    if (language.isEmpty())
        language = QLocale::system().name();
    const qsizetype dot = language.indexOf(QLatin1Char('.'));
    if (dot >= 0)
        language.truncate(dot);
    // Tested after the cut, so "C.UTF-8" counts as "C" as well. A modifier stays: "de_DE@euro"
    // finds its catalogue through the first two letters, "de".
    if (language == QLatin1String("C") || language == QLatin1String("POSIX"))
        language.clear();
    return language;
}

QStringList DefaultCatalogueFolders(const QString& exeDir) {
    QStringList folders;
    if (!exeDir.isEmpty()) {
        // Added without a test, as loadDomain checks for the file itself.
        folders << exeDir + QStringLiteral("/locale");
        // An installed tree moved elsewhere as a whole (a package unpacked
        // into another root) still finds its catalogues beside bin/.
        const QString relocated = QDir::cleanPath(exeDir + QStringLiteral("/../share/locale"));
        if (QDir(relocated).exists())
            folders << relocated;
    }
    // For a program in /usr/local/bin, the cleaned relocated path can equal this one; the test
    // keeps the folder from being searched twice.
    const QString installed = QStringLiteral(VELMORA_INSTALL_LOCALEDIR);
    if (!folders.contains(installed))
        folders << installed;
    return folders;
}

void InitCatalogues(const QStringList& folders, const QString& language) {
    CatalogueState& s = state();
    QMutexLocker lock(&s.mutex);
    s.folders = folders;
    s.language = language;
    // Cached domains belong to the old language and folders. Clearing them under the same lock
    // keeps a lookup from mixing old and new.
    s.domains.clear();
}

void InitCatalogues() {
    InitCatalogues(DefaultCatalogueFolders(QCoreApplication::applicationDirPath()),
                   CatalogueLanguageFromEnvironment());
}

// Takes the lock itself, so it must not be called with the lock held: the mutex is not recursive.
QString CatalogueLanguage() {
    CatalogueState& s = state();
    QMutexLocker lock(&s.mutex);
    return s.language;
}

bool LoadQtCatalogue(QTranslator& Translator, const QString& Folder) {
    const QString language = CatalogueLanguage();
    if (language.isEmpty() || Folder.isEmpty())
        return false;
    QStringList codes{language};
    if (language.size() > 2)
        codes << language.left(2);
    for (const QString& code : codes) {
        const QString path = Folder + QStringLiteral("/qtbase_") + code + QStringLiteral(".qm");
        // The file test matters because QTranslator::load, given a missing name, tries shorter
        // ones by itself, cutting at "_" and ".".
        if (QFileInfo(path).isFile() && Translator.load(path))
            return true;
    }
    return false;
}

bool LoadQtCatalogue(QTranslator& Translator) {
    return LoadQtCatalogue(Translator, QLibraryInfo::path(QLibraryInfo::TranslationsPath));
}

// The context and the count are ignored: equal texts from different Qt classes share one
// translation, and a plural text gets its first form.
QString CatalogueTranslator::translate(const char* /*context*/, const char* sourceText,
                                       const char* /*disambiguation*/, int /*n*/) const {
    if (sourceText == nullptr || *sourceText == '\0')
        return QString();
    const QString source = QString::fromUtf8(sourceText);
    // GetText returns its argument when it finds nothing, so equality stands for "not found"; a
    // translation identical to its source is treated the same way.
    const QString translated = GetText(source);
    // A null result lets Qt fall back to its own text.
    return translated == source ? QString() : translated;
}
