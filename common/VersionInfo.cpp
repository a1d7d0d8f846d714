/*
 * Finds a named section in an ELF file, decodes the version block stored there and composes
 * display text from it. ReadVersionInfo drives the chain: ReadElfSection checks the identification
 * bytes and lets ElfImage locate the section, ParseVersionBlock turns its bytes into a map, and
 * firstTranslation picks the string table whose values fill the fields. A failed step ends the
 * chain with an empty result, upon which GetVersionText uses the caller's defaults. File access in
 * the ELF part goes through readAt, which checks ranges against the device size.
 */
#include "common/VersionInfo.h"

#include "VelmoraBuildInfo.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>

#include <array>

namespace {

// ---- ELF section look-up ---------------------------------------------------

constexpr qint64 kMaxSections = 1 << 20;
constexpr qint64 kMaxSectionNames = 1 << 20;
// A section of this type occupies no bytes in the file, so its size says nothing about readable
// data.
constexpr quint32 SHT_NOBITS = 8;
constexpr quint32 SHN_XINDEX = 0xFFFF;

std::optional<QByteArray> readAt(QIODevice& dev, qint64 offset, qint64 length) {
    const qint64 size = dev.size();
    // Comparing length with size - offset avoids the sum offset + length, which could overflow for
    // values taken from a damaged file.
    if (offset < 0 || length < 0 || offset > size || length > size - offset)
        return std::nullopt;
    if (!dev.seek(offset))
        return std::nullopt;
    QByteArray bytes = dev.read(length);
    if (bytes.size() != length)
        return std::nullopt;
    return bytes;
}

// Reads unsigned integers of the image's byte order from a byte array whose
// size the caller has checked.
struct Decoder {
    bool bigEndian;
    // Takes the most significant byte first in either order: the little-endian bytes 34 12 are
    // read from the back as 0x12, then 0x34, giving 0x1234.
    quint64 get(const QByteArray& b, qsizetype at, int width) const {
        quint64 v = 0;
        for (int i = 0; i < width; ++i) {
            const auto byte = static_cast<quint8>(b[at + (bigEndian ? i : width - 1 - i)]);
            v = v << 8 | byte;
        }
        return v;
    }
};

struct Layout {
    bool is64;
    // File header: section table offset, entry size, count, name-table index.
    qsizetype shoff, shentsize, shnum, shstrndx, headerSize;
    // Section header: name, type, offset, size, link, minimal entry size.
    qsizetype name, type, offset, size, link, entryMin;
    int word; // width of offsets and sizes
};

// The values are matched to the members of Layout by position, so a change in the order there must
// be repeated in both tables.
constexpr Layout kElf32{false, 0x20, 0x2E, 0x30, 0x32, 0x34, 0x00, 0x04, 0x10, 0x14, 0x18, 0x28, 4};
constexpr Layout kElf64{true, 0x28, 0x3A, 0x3C, 0x3E, 0x40, 0x00, 0x04, 0x18, 0x20, 0x28, 0x40, 8};

// A section header in host integers, wide enough for both ELF classes. The name is a byte offset
// into the name table, not an index.
struct Section {
    quint32 name = 0;
    quint32 type = 0;
    quint64 offset = 0;
    quint64 size = 0;
    quint32 link = 0;
};

// Call readHeader first and go on only if it returns true, since find relies on the table
// position, count and name index it sets. The device and layout are held by reference and must
// outlive the object.
class ElfImage {
public:
    ElfImage(QIODevice& dev, const Layout& layout, Decoder d) : m_dev(dev), m_l(layout), m_d(d) {}

    std::optional<Section> section(quint64 index) const {
        // This cannot overflow once readHeader has checked its values: m_shoff lies within the
        // file, index is below 2^20 and m_entsize is at most 0x1000, so the product stays under
        // 2^32.
        const qint64 at = static_cast<qint64>(m_shoff + index * m_entsize);
        const std::optional<QByteArray> h = readAt(m_dev, at, m_l.entryMin);
        if (!h)
            return std::nullopt;
        Section s;
        s.name = static_cast<quint32>(m_d.get(*h, m_l.name, 4));
        s.type = static_cast<quint32>(m_d.get(*h, m_l.type, 4));
        s.offset = m_d.get(*h, m_l.offset, m_l.word);
        s.size = m_d.get(*h, m_l.size, m_l.word);
        s.link = static_cast<quint32>(m_d.get(*h, m_l.link, 4));
        return s;
    }

    std::optional<QByteArray> contents(const Section& s, qint64 maxSize) const {
        // Size and offset are compared as unsigned values before the casts below, so a huge 64-bit
        // number is refused instead of turning negative.
        if (s.type == SHT_NOBITS || s.size > static_cast<quint64>(maxSize) ||
            s.offset > static_cast<quint64>(m_dev.size()))
            return std::nullopt;
        return readAt(m_dev, static_cast<qint64>(s.offset), static_cast<qint64>(s.size));
    }

    bool readHeader() {
        const std::optional<QByteArray> h = readAt(m_dev, 0, m_l.headerSize);
        if (!h)
            return false;
        m_shoff = m_d.get(*h, m_l.shoff, m_l.word);
        m_entsize = m_d.get(*h, m_l.shentsize, 2);
        m_count = m_d.get(*h, m_l.shnum, 2);
        m_names = m_d.get(*h, m_l.shstrndx, 2);
        // A table offset of 0 means the file has no section table. Entries may be larger than the
        // known fields, as section reads just the first entryMin bytes of each.
        if (m_shoff == 0 || m_entsize < static_cast<quint64>(m_l.entryMin) || m_entsize > 0x1000 ||
            m_shoff > static_cast<quint64>(m_dev.size()))
            return false;
        // Images with very many sections keep the true count and name-table
        // index in section 0.
        if (m_count == 0 || m_names == SHN_XINDEX) {
            // Reading section 0 is possible here because m_shoff and m_entsize are already set and
            // checked; the count and name index are not needed for it.
            const std::optional<Section> first = section(0);
            if (!first)
                return false;
            if (m_count == 0)
                m_count = first->size;
            if (m_names == SHN_XINDEX)
                m_names = first->link;
        }
        return m_count <= static_cast<quint64>(kMaxSections) && m_names < m_count;
    }

    std::optional<QByteArray> find(const QByteArray& wanted, qint64 maxSize) const {
        const std::optional<Section> namesSection = section(m_names);
        if (!namesSection)
            return std::nullopt;
        const std::optional<QByteArray> names = contents(*namesSection, kMaxSectionNames);
        if (!names)
            return std::nullopt;
        // Index 0 is the reserved null entry in ELF.
        for (quint64 i = 1; i < m_count; ++i) {
            const std::optional<Section> s = section(i);
            if (!s)
                return std::nullopt;
            if (s->name >= static_cast<quint64>(names->size()))
                continue;
            const qsizetype end = names->indexOf('\0', s->name);
            if (end < 0)
                continue;
            // The whole name must match, not a prefix. The first match decides: if its contents
            // are refused, no later section is tried.
            if (QByteArrayView(*names).sliced(s->name, end - s->name) == wanted)
                return contents(*s, maxSize);
        }
        return std::nullopt;
    }

private:
    QIODevice& m_dev;
    const Layout& m_l;
    Decoder m_d;
    quint64 m_shoff = 0, m_entsize = 0, m_count = 0, m_names = 0;
};

// ---- the block -------------------------------------------------------------

constexpr char kMagic[] = "VELMORA-VERSION-BLOCK/1";

// Pairs each key with the field it fills, so ReadVersionInfo can handle them in one loop. A new
// field needs a row here and a larger array size.
const std::array<std::pair<const char*, QString TFileVersionInfo::*>, 6> kKeys = {{
    {"CompanyName", &TFileVersionInfo::Company},
    {"FileDescription", &TFileVersionInfo::Description},
    {"FileVersion", &TFileVersionInfo::Version},
    {"InternalName", &TFileVersionInfo::InternalName},
    {"LegalCopyright", &TFileVersionInfo::Copyright},
    {"Comments", &TFileVersionInfo::Comments},
}};

// Query paths are matched without regard to case, as Windows matches them.
QString lookup(const QMap<QString, QString>& block, const QString& path) {
    // QMap's own look-up is case-sensitive, hence the scan. A missing path and an empty value both
    // give empty text.
    for (auto it = block.cbegin(); it != block.cend(); ++it) {
        if (it.key().compare(path, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return QString();
}

// Language and code page of the block's first translation entry, as eight
// uppercase hexadecimal digits.
std::optional<QString> firstTranslation(const QMap<QString, QString>& block) {
    // For "040904e4 040704E4" this takes "040904e4", returned below as "040904E4". With no entry,
    // value(0) is empty text, which then fails the number check.
    const QString entry = lookup(block, QStringLiteral("\\VarFileInfo\\Translation"))
                              .split(u' ', Qt::SkipEmptyParts)
                              .value(0);
    bool ok = false;
    entry.toUInt(&ok, 16);
    if (!ok || entry.size() != 8)
        return std::nullopt;
    return entry.toUpper();
}

} // namespace

std::optional<QByteArray> ReadElfSection(QIODevice& Device, const QByteArray& Name,
                                         qint64 MaxSize) {
    // Section look-up jumps around in the file and needs its size, which a sequential device such
    // as a pipe cannot offer.
    if (!Device.isOpen() || !Device.isReadable() || Device.isSequential())
        return std::nullopt;
    const std::optional<QByteArray> ident = readAt(Device, 0, 16);
    // The literal is split because E is a hexadecimal digit and would otherwise be read as part of
    // the \x escape.
    if (!ident || !ident->startsWith("\x7f"
                                     "ELF"))
        return std::nullopt;
    // Byte 4 is the ELF class (1 for 32 bit, 2 for 64 bit), byte 5 the byte order (1
    // little-endian, 2 big-endian).
    const char cls = ident->at(4);
    const char order = ident->at(5);
    if ((cls != 1 && cls != 2) || (order != 1 && order != 2))
        return std::nullopt;
    ElfImage image(Device, cls == 2 ? kElf64 : kElf32, Decoder{order == 2});
    if (!image.readHeader())
        return std::nullopt;
    return image.find(Name, MaxSize);
}

std::optional<QMap<QString, QString>> ParseVersionBlock(const QByteArray& Block) {
    // Including the NUL rejects a longer text that merely starts with the magic, and leaves at on
    // the first key.
    const QByteArrayView magic(kMagic, sizeof kMagic); // with its NUL
    if (!Block.startsWith(magic))
        return std::nullopt;
    qsizetype at = magic.size();
    auto nextText = [&]() -> std::optional<QString> {
        const qsizetype end = Block.indexOf('\0', at);
        if (end < 0)
            return std::nullopt;
        const QString text = QString::fromUtf8(Block.constData() + at, end - at);
        at = end + 1;
        return text;
    };
    QMap<QString, QString> values;
    for (;;) {
        const std::optional<QString> key = nextText();
        if (!key)
            return std::nullopt;
        // Just an empty key ends the block; an empty value is ordinary data. Bytes after the end
        // mark are ignored.
        if (key->isEmpty())
            return values;
        const std::optional<QString> value = nextText();
        if (!value)
            return std::nullopt;
        // The first of several equal keys wins.
        if (!values.contains(*key))
            values.insert(*key, *value);
    }
}

bool ReadVersionInfo(const QString& FileName, TFileVersionInfo& Info) {
    Info = TFileVersionInfo();
    if (!QFileInfo(FileName).isFile())
        return false;
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const std::optional<QByteArray> bytes =
        ReadElfSection(file, QByteArray(VersionBlockSection), 64 * 1024);
    if (!bytes)
        return false;
    const std::optional<QMap<QString, QString>> block = ParseVersionBlock(*bytes);
    if (!block)
        return false;
    // Without a translation entry no string table can be named; such a block
    // counts as unreadable so that the caller's defaults are shown.
    const std::optional<QString> translation = firstTranslation(*block);
    if (!translation)
        return false;
    // Gives, for example, "\StringFileInfo\040904E4\", to which each key is appended. The
    // uppercase digits do no harm, as lookup ignores case.
    const QString table = QStringLiteral("\\StringFileInfo\\") + *translation + u'\\';
    for (const auto& [key, field] : kKeys)
        Info.*field = lookup(*block, table + QLatin1String(key));
    return true;
}

QString GetVersionText(const QString& FileName, const QString& DefaultName,
                       const QString& DefaultVersion) {
    TFileVersionInfo info;
    if (!ReadVersionInfo(FileName, info))
        return DefaultName + QStringLiteral(" (Vers. ") + DefaultVersion + u')';
    QString version = info.Version;
    const qsizetype dot = version.lastIndexOf(u'.');
    if (dot >= 0)
        version.truncate(dot);
    return info.InternalName + QStringLiteral(" (Vers. ") + version + u')';
}

QString ProgramMakerLine() {
    return QString::fromUtf8(VelmoraMakerLine);
}

QString ProgramContactLine() {
    return QString::fromUtf8(VelmoraContactLine);
}
