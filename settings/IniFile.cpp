#include "settings/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kBom("\xEF\xBB\xBF");

bool SameName(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f';
}

// Only ASCII blanks are cut: a no-break space at the end of a path is part of it.
QString TrimBlanks(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end && IsBlank(s[begin]))
        ++begin;
    while (end > begin && IsBlank(s[end - 1]))
        --end;
    return s.sliced(begin, end - begin).toString();
}

bool HasLineBreakOrZero(const QString& s) {
    for (QChar c : s) {
        if (c == u'\n' || c == u'\r' || c == QChar(0))
            return true;
    }
    return false;
}

// Cuts at `max` characters without leaving half a surrogate pair behind.
QString CutValue(const QString& value, int max) {
    if (value.size() <= max)
        return value;
    qsizetype n = max;
    if (value[n - 1].isHighSurrogate())
        --n;
    return value.left(n);
}

// Creates the missing folders above `fileName`, private to the user like the
// file itself.
bool EnsureParentFolder(const QString& fileName) {
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QFileInfo(folder).isDir())
        return true;
    QStringList missing;
    QString path = folder;
    while (!path.isEmpty() && !QFileInfo::exists(path)) {
        missing.prepend(path);
        const QString up = QFileInfo(path).absolutePath();
        if (up == path)
            break;
        path = up;
    }
    for (const QString& dir : missing) {
        if (!QDir().mkdir(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
            return false;
    }
    return QFileInfo(folder).isDir();
}

struct TLoaded {
    TIniFile::TState state = TIniFile::TState::Missing;
    QByteArray data;
};

bool IsSymLink(const QByteArray& path) {
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool ReadAll(int fd, QByteArray& data) {
    // One byte more than allowed tells a file that grew past the limit after fstat.
    data.resize(TIniFile::MaxFileSize + 1);
    qsizetype got = 0;
    while (got < data.size()) {
        const ssize_t n = ::read(fd, data.data() + got, static_cast<size_t>(data.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        got += n;
    }
    data.resize(got);
    return true;
}

// Opens without blocking (a FIFO would wait for a writer for ever) and reads
// only a regular file of bounded size (a link to /dev/zero never ends).
TLoaded LoadFile(const QString& fileName) {
    using S = TIniFile::TState;
    TLoaded loaded;
    if (fileName.isEmpty())
        return loaded;
    const QByteArray path = QFile::encodeName(fileName);
    // Some devices act on open alone (a watchdog starts, a tape rewinds), so
    // what is plainly no regular file is not opened at all; fstat below
    // catches a swap in between.
    struct stat before {};
    if (::stat(path.constData(), &before) == 0 && !S_ISREG(before.st_mode)) {
        loaded.state = S::Unusable;
        return loaded;
    }
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            loaded.state = IsSymLink(path) ? S::Unusable : S::Missing; // a dangling link
        else
            loaded.state = errno == ENXIO || errno == ELOOP ? S::Unusable : S::Unreadable;
        return loaded;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        loaded.state = S::Unreadable;
    } else if (!S_ISREG(st.st_mode) || st.st_size > TIniFile::MaxFileSize) {
        loaded.state = S::Unusable;
    } else {
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 ||
            !ReadAll(fd, loaded.data))
            loaded.state = S::Unreadable;
        else if (loaded.data.size() > TIniFile::MaxFileSize)
            loaded.state = S::Unusable;
        else
            loaded.state = S::Read;
        if (loaded.state != S::Read)
            loaded.data.clear();
    }
    ::close(fd);
    return loaded;
}

// The file a save replaces: a symbolic link's final target, so that the link
// (a dotfile manager's, say) stays in place.
QString WriteTarget(const QString& fileName) {
    if (!IsSymLink(QFile::encodeName(fileName)))
        return fileName;
    const QString target = QFileInfo(fileName).canonicalFilePath();
    return target.isEmpty() ? fileName : target;
}

bool MakePrivate(const QString& fileName) {
    constexpr mode_t kPrivate = S_IRUSR | S_IWUSR;
    const QByteArray path = QFile::encodeName(fileName);
    struct stat st {};
    if (::stat(path.constData(), &st) != 0)
        return false;
    return (st.st_mode & 07777) == kPrivate || ::chmod(path.constData(), kPrivate) == 0;
}

} // namespace

TIniFile::TIniFile(const QString& fileName) : m_fileName(fileName) {
    TLoaded loaded = LoadFile(fileName);
    m_state = loaded.state;
    if (m_state == TState::Read)
        m_doc = Parse(loaded.data);
}

TIniFile::~TIniFile() {
    if (!m_pending.empty() && !m_fileName.isEmpty())
        UpdateFile();
}

TIniFile TIniFile::FromBytes(const QByteArray& data) {
    TIniFile ini;
    ini.m_doc = Parse(data);
    return ini;
}

// ---- reading ---------------------------------------------------------------

TIniFile::Line TIniFile::MakeLine(const QByteArray& raw, const QByteArray& eol) {
    Line line;
    line.raw = raw;
    line.eol = eol;
    // A U+FEFF at the start of a line is a character of the line here (the
    // file's byte order mark was taken off before); fromUtf8 would drop it.
    QStringDecoder decode(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom |
                                                      QStringConverter::Flag::Stateless);
    const QString text = decode(raw);
    const QString t = TrimBlanks(text);
    if (t.isEmpty() || t.startsWith(u';'))
        return line;
    if (t.startsWith(u'[')) {
        const qsizetype close = t.indexOf(u']');
        if (close > 0) {
            line.kind = Line::kSection;
            line.name = TrimBlanks(QStringView(t).sliced(1, close - 1));
        }
        return line;
    }
    const qsizetype eq = t.indexOf(u'=');
    if (eq <= 0)
        return line;
    line.name = TrimBlanks(QStringView(t).first(eq));
    if (line.name.isEmpty())
        return line;
    line.kind = Line::kKey;
    line.value = TrimBlanks(QStringView(t).sliced(eq + 1));
    return line;
}

TIniFile::Document TIniFile::Parse(const QByteArray& data) {
    Document doc;
    QByteArrayView rest(data);
    if (rest.startsWith(kBom)) {
        doc.bom = true;
        rest = rest.sliced(kBom.size());
    }
    while (!rest.isEmpty()) {
        const qsizetype nl = rest.indexOf('\n');
        QByteArrayView raw = nl < 0 ? rest : rest.first(nl);
        QByteArray eol = nl < 0 ? QByteArray() : QByteArray("\n");
        if (nl >= 0 && raw.endsWith('\r')) {
            raw.chop(1);
            eol = "\r\n";
        }
        doc.lines.push_back(MakeLine(raw.toByteArray(), eol));
        rest = nl < 0 ? QByteArrayView() : rest.sliced(nl + 1);
    }
    return doc;
}

int TIniFile::FindSection(const Document& doc, const QString& sectionName) {
    // Names are trimmed in the file, so they are trimmed when asked for too.
    const QString section = TrimBlanks(sectionName);
    for (size_t i = 0; i < doc.lines.size(); ++i) {
        const Line& line = doc.lines[i];
        if (line.kind == Line::kSection && SameName(line.name, section))
            return static_cast<int>(i);
    }
    return -1;
}

int TIniFile::SectionEnd(const Document& doc, int header) {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < doc.lines.size() && doc.lines[i].kind != Line::kSection)
        ++i;
    return static_cast<int>(i);
}

int TIniFile::FindKey(const Document& doc, int header, const QString& keyName) {
    const QString key = TrimBlanks(keyName);
    const int end = SectionEnd(doc, header);
    for (int i = header + 1; i < end; ++i) {
        const Line& line = doc.lines[static_cast<size_t>(i)];
        if (line.kind == Line::kKey && SameName(line.name, key))
            return i;
    }
    return -1;
}

const TIniFile::Line* TIniFile::FindKeyLine(const QString& section, const QString& key) const {
    const int header = FindSection(m_doc, section);
    if (header < 0)
        return nullptr;
    const int k = FindKey(m_doc, header, key);
    return k < 0 ? nullptr : &m_doc.lines[static_cast<size_t>(k)];
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def) const {
    const Line* line = FindKeyLine(section, key);
    return line ? CutValue(line->value, MaxValueLength) : def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def) const {
    const Line* line = FindKeyLine(section, key);
    int value = 0;
    if (line && ParseInteger(CutValue(line->value, MaxValueLength), value))
        return value;
    return def;
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int def,
                          bool& damaged) const {
    const QString text = ReadString(section, key, QString());
    int value = 0;
    damaged = !text.isEmpty() && !ParseInteger(text, value);
    return text.isEmpty() || damaged ? def : value;
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

bool TIniFile::SectionExists(const QString& section) const {
    return FindSection(m_doc, section) >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    return FindKeyLine(section, key) != nullptr;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    QStringList keys;
    const int header = FindSection(m_doc, section);
    if (header < 0)
        return keys;
    const int end = SectionEnd(m_doc, header);
    for (int i = header + 1; i < end; ++i) {
        const Line& line = m_doc.lines[static_cast<size_t>(i)];
        if (line.kind == Line::kKey && !keys.contains(line.name, Qt::CaseInsensitive))
            keys.append(line.name);
    }
    return keys;
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const Line& line : m_doc.lines) {
        if (line.kind == Line::kSection && !names.contains(line.name, Qt::CaseInsensitive))
            names.append(line.name);
    }
    return names;
}

bool TIniFile::ParseInteger(const QString& text, int& value) {
    QStringView s(text);
    bool negative = false;
    if (!s.isEmpty() && (s[0] == u'-' || s[0] == u'+')) {
        negative = s[0] == u'-';
        s = s.sliced(1);
    }
    int base = 10;
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s = s.sliced(2);
    }
    if (s.isEmpty())
        return false;
    // Hexadecimal covers the full 32 bits, as other tools write bit sets
    // (0xFFFFFFFF is -1); decimal must fit the signed range.
    const quint64 limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    quint64 magnitude = 0;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        int digit = -1;
        if (u >= u'0' && u <= u'9')
            digit = u - u'0';
        else if (base == 16 && u >= u'a' && u <= u'f')
            digit = u - u'a' + 10;
        else if (base == 16 && u >= u'A' && u <= u'F')
            digit = u - u'A' + 10;
        if (digit < 0)
            return false;
        magnitude = magnitude * static_cast<quint64>(base) + static_cast<quint64>(digit);
        if (magnitude > limit)
            return false;
    }
    const auto word = static_cast<quint32>(magnitude);
    value = static_cast<int>(negative ? 0u - word : word);
    return true;
}

// ---- writing ---------------------------------------------------------------

bool TIniFile::ValidSectionName(const QString& section) {
    return !TrimBlanks(section).isEmpty() && !HasLineBreakOrZero(section) &&
           !section.contains(u']');
}

bool TIniFile::ValidKeyName(const QString& key) {
    const QString t = TrimBlanks(key);
    return !t.isEmpty() && !HasLineBreakOrZero(key) && !key.contains(u'=') && !t.startsWith(u'[') &&
           !t.startsWith(u';');
}

bool TIniFile::ValidValue(const QString& value) {
    return !HasLineBreakOrZero(value);
}

bool TIniFile::Record(Change change) {
    Apply(m_doc, change);
    m_pending.push_back(std::move(change));
    return true;
}

bool TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (!ValidSectionName(section) || !ValidKeyName(key) || !ValidValue(value))
        return false;
    return Record({Change::kWrite, section, key, value});
}

bool TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    return WriteString(section, key, QString::number(value));
}

bool TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    return WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::EraseSection(const QString& section) {
    if (!ValidSectionName(section))
        return false;
    return Record({Change::kEraseSection, section, {}, {}});
}

bool TIniFile::DeleteKey(const QString& section, const QString& key) {
    if (!ValidSectionName(section) || !ValidKeyName(key))
        return false;
    return Record({Change::kDeleteKey, section, key, {}});
}

QByteArray TIniFile::LineEnd(const Document& doc) {
    for (const Line& line : doc.lines) {
        if (!line.eol.isEmpty())
            return line.eol;
    }
    return "\n";
}

void TIniFile::Apply(Document& doc, const Change& change) {
    const QByteArray eol = LineEnd(doc);
    auto insert = [&doc, &eol](size_t at, const QByteArray& raw) {
        // A last line without its line break gets one before anything follows it.
        if (at == doc.lines.size() && !doc.lines.empty() && doc.lines.back().eol.isEmpty())
            doc.lines.back().eol = eol;
        doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), MakeLine(raw, eol));
    };
    const int header = FindSection(doc, change.section);
    switch (change.kind) {
    case Change::kWrite: {
        if (header < 0) {
            insert(doc.lines.size(), "[" + TrimBlanks(change.section).toUtf8() + "]");
            insert(doc.lines.size(), TrimBlanks(change.key).toUtf8() + "=" + change.value.toUtf8());
            return;
        }
        const int k = FindKey(doc, header, change.key);
        if (k >= 0) {
            Line& line = doc.lines[static_cast<size_t>(k)];
            // The key keeps the spelling it has in the file.
            line = MakeLine(line.name.toUtf8() + "=" + change.value.toUtf8(), line.eol);
            return;
        }
        // After the section's last key, so that comments and blank lines that
        // precede the next section stay where they are.
        const int end = SectionEnd(doc, header);
        int at = header + 1;
        for (int i = header + 1; i < end; ++i) {
            if (doc.lines[static_cast<size_t>(i)].kind == Line::kKey)
                at = i + 1;
        }
        insert(static_cast<size_t>(at),
               TrimBlanks(change.key).toUtf8() + "=" + change.value.toUtf8());
        return;
    }
    case Change::kEraseSection: {
        for (int h = header; h >= 0; h = FindSection(doc, change.section)) {
            const int end = SectionEnd(doc, h);
            doc.lines.erase(doc.lines.begin() + h, doc.lines.begin() + end);
        }
        return;
    }
    case Change::kDeleteKey: {
        if (header < 0)
            return;
        for (int k = FindKey(doc, header, change.key); k >= 0; k = FindKey(doc, header, change.key))
            doc.lines.erase(doc.lines.begin() + k);
        return;
    }
    }
}

QByteArray TIniFile::Serialize(const Document& doc) {
    QByteArray out;
    if (doc.bom)
        out += kBom;
    for (const Line& line : doc.lines) {
        out += line.raw;
        out += line.eol;
    }
    return out;
}

bool TIniFile::UpdateFile() {
    if (m_pending.empty())
        return true;
    const QString failure = QStringLiteral("Unable to write to %1").arg(m_fileName);
    m_errorText = failure;
    if (m_fileName.isEmpty())
        return false;

    // Replay the changes on the file as it is now, so that keys written by
    // someone else since this object read the file are kept. A file that is
    // there but cannot be read, or is not a settings file at all, must not be
    // replaced by what little this object knows of it.
    const TLoaded current = LoadFile(m_fileName);
    if (current.state == TState::Unreadable || current.state == TState::Unusable)
        return false;
    const bool existed = current.state == TState::Read;
    Document fresh = Parse(current.data);
    for (const Change& change : m_pending)
        Apply(fresh, change);
    const QByteArray after = Serialize(fresh);
    // A file past the limit would not be read back: the settings would be lost.
    if (after.size() > MaxFileSize)
        return false;

    const QString target = WriteTarget(m_fileName);
    const bool unchanged = existed ? after == current.data : after.isEmpty();
    if (unchanged) {
        // Nothing to write, but the file still ends up private.
        if (existed && !MakePrivate(target))
            return false;
    } else {
        if (!existed && !EnsureParentFolder(target))
            return false;
        QSaveFile out(target);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        // Before any byte is written: never leave the password readable by others.
        if (!out.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
            return false;
        if (out.write(after) != after.size() || !out.commit())
            return false;
    }
    m_state = TState::Read;
    m_doc = std::move(fresh);
    m_pending.clear();
    m_errorText.clear();
    return true;
}
