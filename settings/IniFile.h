#pragma once
// TIniFile: the settings file dialect of Velmora.
//
// A file is UTF-8 text of section lines ("[Name]") each followed by key lines
// ("Key=Value"). What callers can rely on:
//  - Section and key names match regardless of case (Unicode case folding).
//    Where a name occurs twice, the first occurrence counts.
//  - Reading a missing key, section or file yields the caller's default;
//    reading never creates the file.
//  - Values are stored raw: no quotes, no escapes. Surrounding blanks and tabs
//    are dropped on reading; every other character reads back as written
//    (quotes, "=", ";", "#", "[", non-ASCII letters). Reading cuts a value at
//    MaxValueLength characters.
//  - Integers are written as decimal text and read as decimal or as "0x"
//    hexadecimal; anything else yields the default.
//  - Writing creates the file and section when missing, replaces or adds the
//    key, and keeps every other line (comments, unknown lines, damaged bytes,
//    line ends, order) byte for byte.
//  - A value, key or section name holding a line break or a zero byte cannot
//    be stored in a line-based file. Such a write is refused (returns false)
//    and leaves the file exactly as it was; the other writes still happen.
//  - Lines starting with ";" are comments. Lines without "=" outside a section
//    header, and key lines before the first section, are kept but ignored.
//  - A damaged file (binary data, huge lines, duplicate keys, no final line
//    break, a byte order mark) reads without harm: what parses is used.
//
// Changes are collected in memory and reach the disk in UpdateFile() (the
// destructor calls it for changes not yet saved). UpdateFile re-reads the file
// first and replays the changes on what is on disk now, so two TIniFile
// objects on one file never undo each other's keys. The file is replaced
// atomically (write a temporary file, then rename), so a crash or a full disk
// leaves the old file intact. Every save leaves the file with mode 0600, since
// the settings hold the encrypted PDF password.
//
// Only a regular file of at most MaxFileSize bytes is read or written; it is
// opened without blocking, so a FIFO or device in its place cannot hang the
// program. A symbolic link to such a file is read and written through (the
// link stays, its target is replaced). Anything else at the file name reads
// as empty, reports State() Unusable, and is never written over.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

class TIniFile {
public:
    // Longest value text that reading returns; longer values are cut.
    static constexpr int MaxValueLength = 2047;
    // Largest file that is read; settings never come near it.
    static constexpr qint64 MaxFileSize = 1024 * 1024;

    // What the constructor found at the file name.
    enum class TState {
        Missing,    // nothing there (or a folder above it is missing): saving creates it
        Read,       // a regular file, read
        Unreadable, // there, but opening or reading it failed
        Unusable,   // not a regular file (FIFO, device, folder, dangling link) or too big
    };

    // Reads `fileName` if it exists. A missing, unreadable or unusable file
    // reads as empty; State() tells which.
    explicit TIniFile(const QString& fileName);
    // Saves changes that UpdateFile() has not saved yet (failures go unnoticed
    // here; call UpdateFile() to learn of them).
    ~TIniFile();

    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;
    TIniFile(TIniFile&&) noexcept = default;
    TIniFile& operator=(TIniFile&&) = delete;

    const QString& FileName() const { return m_fileName; }
    TState State() const { return m_state; }

    QString ReadString(const QString& section, const QString& key, const QString& def) const;
    int ReadInteger(const QString& section, const QString& key, int def) const;
    // As ReadInteger; damaged tells whether the key holds a value that is no
    // integer (a missing key or an empty value is not damaged).
    int ReadInteger(const QString& section, const QString& key, int def, bool& damaged) const;
    // Any integer other than 0 is true.
    bool ReadBool(const QString& section, const QString& key, bool def) const;
    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // Key names of a section, in file order, each once.
    QStringList ReadSection(const QString& section) const;
    // Section names in file order, each once.
    QStringList ReadSections() const;

    // Each returns false when the names or the value cannot be stored (line
    // break, zero byte, "=" or a leading "[" / ";" in a key, "]" in a section
    // name, empty names); nothing is changed then.
    bool WriteString(const QString& section, const QString& key, const QString& value);
    bool WriteInteger(const QString& section, const QString& key, int value);
    // Written as "1" or "0".
    bool WriteBool(const QString& section, const QString& key, bool value);
    // Removes the section (every copy of it) with its keys and comments.
    bool EraseSection(const QString& section);
    bool DeleteKey(const QString& section, const QString& key);

    // True when changes wait for UpdateFile().
    bool Modified() const { return !m_pending.empty(); }
    // Writes the pending changes. True when they are on disk (or there were
    // none); false leaves the old file untouched and keeps the changes pending.
    // An unreadable or unusable file is never replaced, and no file larger
    // than MaxFileSize is written: both give false.
    bool UpdateFile();
    // "Unable to write to <file>" after a failed UpdateFile(), else empty.
    const QString& ErrorText() const { return m_errorText; }

    // Parser seam for the fuzz target and tests: the same reading as from a file.
    static TIniFile FromBytes(const QByteArray& data);

    // Pure checks of what can be stored.
    static bool ValidSectionName(const QString& section);
    static bool ValidKeyName(const QString& key);
    static bool ValidValue(const QString& value);
    // Decimal, or hexadecimal with "0x"; false for anything else.
    static bool ParseInteger(const QString& text, int& value);

private:
    struct Line {
        enum Kind { kOther, kSection, kKey };
        QByteArray raw; // without its line end
        QByteArray eol; // "\n", "\r\n" or empty for a last line without one
        Kind kind = kOther;
        QString name;  // section or key name, trimmed
        QString value; // key value, trimmed
    };
    struct Document {
        bool bom = false;
        std::vector<Line> lines;
    };
    struct Change {
        enum Kind { kWrite, kEraseSection, kDeleteKey };
        Kind kind;
        QString section;
        QString key;
        QString value;
    };

    TIniFile() = default;

    static Document Parse(const QByteArray& data);
    static QByteArray Serialize(const Document& doc);
    static Line MakeLine(const QByteArray& raw, const QByteArray& eol);
    static void Apply(Document& doc, const Change& change);
    static QByteArray LineEnd(const Document& doc);
    // Index of the first header of `section`, or -1.
    static int FindSection(const Document& doc, const QString& section);
    // One past the last line belonging to the section whose header is at `header`.
    static int SectionEnd(const Document& doc, int header);
    // Index of the first line of `key` inside the section at `header`, or -1.
    static int FindKey(const Document& doc, int header, const QString& key);
    const Line* FindKeyLine(const QString& section, const QString& key) const;
    bool Record(Change change);

    QString m_fileName;
    TState m_state = TState::Read;
    Document m_doc;
    std::vector<Change> m_pending;
    QString m_errorText;
};
