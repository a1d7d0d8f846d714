/*
 * Extracts the target, arguments, working folder, description and run-as-administrator flag from a
 * Windows shell link, without asking whether the target exists. ReadShellLinkEx loads the file,
 * ParseShellLink turns the outcome into a status, and parse walks the sections in file order. A
 * running offset carries parse along: the length of one section gives the start of the next, so a
 * section whose content is not wanted must still be stepped over. Helpers report bad data by
 * throwing Failure, which ParseShellLink catches.
 */
#include "common/ShellLink.h"

#include "common/TextUtils.h"

#include <QFile>
#include <QFileInfo>

#include <array>
#include <optional>

// Every read goes through View, which checks offset and length against the
// bytes it was given before touching them: a link file comes from outside
// (a shared disk) and may be cut short or hostile.

namespace {

constexpr qsizetype kMaxLinkFileSize = 1 << 20;
constexpr quint32 kHeaderSize = 0x4C;
constexpr std::array<quint8, 16> kLinkClsid = {0x01, 0x14, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00,
                                               0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46};

// Link flags.
constexpr quint32 HasLinkTargetIDList = 0x0001;
constexpr quint32 HasLinkInfo = 0x0002;
constexpr quint32 HasName = 0x0004;
constexpr quint32 HasRelativePath = 0x0008;
constexpr quint32 HasWorkingDir = 0x0010;
constexpr quint32 HasArguments = 0x0020;
constexpr quint32 HasIconLocation = 0x0040;
constexpr quint32 IsUnicode = 0x0080;
constexpr quint32 ForceNoLinkInfo = 0x0100;
constexpr quint32 HasExpString = 0x0200;

// Link information flags.
constexpr quint32 VolumeIDAndLocalBasePath = 0x1;
constexpr quint32 CommonNetworkRelativeLinkAndPathSuffix = 0x2;

constexpr quint32 kEnvironmentBlockSignature = 0xA0000001;
// Size and signature (4 + 4), 260 bytes of 8-bit text and 520 of UTF-16: 788 = 0x314.
constexpr quint32 kEnvironmentBlockSize = 0x314;

// Links written without the Unicode flag hold their texts in the system's
// 8-bit code page.
QString fromCp1252(const char* data, qsizetype size) {
    return ConvertFromCodePage(QByteArray(data, size), 1252);
}

// A window on a QByteArray, which it refers to and which must outlive it. Offsets count from the
// window's start; at() and byte() check nothing, so has() has to come first.
class View {
public:
    View(const QByteArray& data, qsizetype begin, qsizetype size)
        : m_data(data), m_begin(begin), m_size(size) {}
    explicit View(const QByteArray& data) : View(data, 0, data.size()) {}

    qsizetype size() const { return m_size; }
    bool has(qsizetype offset, qsizetype length) const {
        // Written as a subtraction because offset + length could overflow. With 10 bytes, offset 8
        // and length 4 fail, as 4 > 10 - 8.
        return offset >= 0 && length >= 0 && offset <= m_size && length <= m_size - offset;
    }
    std::optional<quint16> u16(qsizetype offset) const {
        if (!has(offset, 2))
            return std::nullopt;
        return static_cast<quint16>(byte(offset) | byte(offset + 1) << 8);
    }
    std::optional<quint32> u32(qsizetype offset) const {
        if (!has(offset, 4))
            return std::nullopt;
        // The casts come before the shifts: a quint8 would be promoted to int, where a byte of
        // 0x80 or more shifted by 24 does not fit.
        return static_cast<quint32>(byte(offset)) | static_cast<quint32>(byte(offset + 1)) << 8 |
               static_cast<quint32>(byte(offset + 2)) << 16 |
               static_cast<quint32>(byte(offset + 3)) << 24;
    }
    // A part of this view; empty optional when it does not fit.
    std::optional<View> sub(qsizetype offset, qsizetype length) const {
        if (!has(offset, length))
            return std::nullopt;
        return View(m_data, m_begin + offset, length);
    }
    const char* at(qsizetype offset) const { return m_data.constData() + m_begin + offset; }
    // NUL-terminated 8-bit text starting at offset, within the view.
    std::optional<QString> ansiZ(qsizetype offset) const {
        for (qsizetype i = offset; has(i, 1); ++i) {
            if (byte(i) == 0)
                return fromCp1252(at(offset), i - offset);
        }
        return std::nullopt;
    }
    // NUL-terminated UTF-16LE text starting at offset, within the view.
    std::optional<QString> unicodeZ(qsizetype offset) const {
        QString s;
        // Asking for two bytes also ends the search at an odd last byte, so text without a
        // terminator gives no value.
        for (qsizetype i = offset; has(i, 2); i += 2) {
            const quint16 c = *u16(i);
            if (c == 0)
                return s;
            s.append(QChar(c));
        }
        return std::nullopt;
    }

private:
    quint8 byte(qsizetype offset) const { return static_cast<quint8>(*at(offset)); }
    const QByteArray& m_data;
    qsizetype m_begin;
    qsizetype m_size;
};

struct Failure {
    int status;
};

// Unwraps a checked read or throws. The default status suits a section that runs past the end of
// the file; offsets inside a structure pass ShellLinkMalformed.
template <typename T> T need(const std::optional<T>& value, int status = ShellLinkTruncated) {
    if (!value)
        throw Failure{status};
    return *value;
}

QString joinNetworkPath(const QString& netName, const QString& suffix) {
    if (suffix.isEmpty() || netName.endsWith(u'\\'))
        return netName + suffix;
    return netName + u'\\' + suffix;
}

// The text at the 32-bit offset stored at ansiField, or, when unicodeField is
// given and holds a non-zero offset, the UTF-16 text there. An offset of 0
// means no text.
QString textAt(const View& v, std::optional<qsizetype> unicodeField, qsizetype ansiField) {
    if (unicodeField) {
        const quint32 offset = need(v.u32(*unicodeField), ShellLinkMalformed);
        if (offset != 0)
            return need(v.unicodeZ(offset), ShellLinkMalformed);
    }
    const quint32 offset = need(v.u32(ansiField), ShellLinkMalformed);
    return offset == 0 ? QString() : need(v.ansiZ(offset), ShellLinkMalformed);
}

QString networkPath(const View& info, quint32 cnrlOffset, const QString& suffix) {
    const quint32 size = need(info.u32(cnrlOffset), ShellLinkMalformed);
    const View cnrl = need(info.sub(cnrlOffset, size), ShellLinkMalformed);
    const quint32 netNameOffset = need(cnrl.u32(8), ShellLinkMalformed);
    // A net-name offset beyond the basic 0x14-byte header announces the
    // Unicode offsets that follow it.
    std::optional<qsizetype> unicodeField;
    if (netNameOffset > 0x14)
        unicodeField = 0x14;
    return joinNetworkPath(textAt(cnrl, unicodeField, 8), suffix);
}

// The target path from the link information structure.
QString linkInfoTarget(const View& info) {
    const quint32 headerSize = need(info.u32(4), ShellLinkMalformed);
    // The lower bound is what allows the plain dereferences below: the furthest, at 0x14, ends at
    // 0x18.
    if (headerSize < 0x1C || headerSize > info.size())
        throw Failure{ShellLinkMalformed};
    const quint32 flags = *info.u32(8);
    // The Unicode offsets are the fields at 0x1C and 0x20; the second ends at 0x24, so a shorter
    // header does not have both.
    const bool unicodeOffsets = headerSize >= 0x24;
    std::optional<qsizetype> unicodeSuffixField;
    if (unicodeOffsets)
        unicodeSuffixField = 0x20;
    const QString suffix = textAt(info, unicodeSuffixField, 0x18);
    // Tested first, so the network path wins when both flags are set.
    if (flags & CommonNetworkRelativeLinkAndPathSuffix)
        return networkPath(info, *info.u32(0x14), suffix);
    if (flags & VolumeIDAndLocalBasePath) {
        std::optional<qsizetype> unicodeBaseField;
        if (unicodeOffsets)
            unicodeBaseField = 0x1C;
        return textAt(info, unicodeBaseField, 0x10) + suffix;
    }
    return QString();
}

// The target of a link without link information: the environment-variable
// block of the extra data, if there is one.
QString environmentTarget(const View& file, qsizetype offset) {
    while (file.has(offset, 4)) {
        const quint32 blockSize = *file.u32(offset);
        // Sizes include their own four bytes, so each further round moves on by at least 4 and the
        // loop ends.
        if (blockSize < 4)
            break; // terminal block
        const View block = need(file.sub(offset, blockSize));
        if (need(block.u32(4)) == kEnvironmentBlockSignature) {
            // The exact size lets both sub() results below be used untested: 268 + 520 = 788.
            if (blockSize != kEnvironmentBlockSize)
                throw Failure{ShellLinkMalformed};
            // 260 bytes of 8-bit text, then 520 bytes of UTF-16; either may be
            // unterminated garbage in a hostile file.
            const std::optional<QString> unicode = block.sub(268, 520)->unicodeZ(0);
            if (unicode && !unicode->isEmpty())
                return *unicode;
            return need(block.sub(8, 260)->ansiZ(0), ShellLinkMalformed);
        }
        offset += blockSize;
    }
    return QString();
}

TShellLinkData parse(const QByteArray& data) {
    const View file(data);
    // Checked before the header's length, so a short file of another kind is reported as not a
    // link rather than as truncated; only one under four bytes is truncated here.
    if (need(file.u32(0)) != kHeaderSize)
        throw Failure{ShellLinkNotALink};
    if (!file.has(0, kHeaderSize))
        throw Failure{ShellLinkTruncated};
    for (size_t i = 0; i < kLinkClsid.size(); ++i) {
        if (static_cast<quint8>(data[static_cast<qsizetype>(4 + i)]) != kLinkClsid[i])
            throw Failure{ShellLinkNotALink};
    }
    const quint32 flags = *file.u32(0x14);
    TShellLinkData link;
    link.RunAsAdmin = (flags & SLDF_RUNAS_USER) != 0;

    qsizetype offset = kHeaderSize;
    // The list's 16-bit size does not count itself: with 0x10 stored at 0x4C, the next section
    // starts at 0x5E.
    if (flags & HasLinkTargetIDList)
        offset += 2 + need(file.u16(offset)); // the shell item list is not needed
    bool haveLinkInfo = false;
    if (flags & HasLinkInfo) {
        const quint32 size = need(file.u32(offset));
        if (size < 0x1C)
            throw Failure{ShellLinkMalformed};
        const View info = need(file.sub(offset, size));
        // An ignored structure is still stepped over by the addition below, and haveLinkInfo stays
        // false, so that the environment block may supply the target.
        if (!(flags & ForceNoLinkInfo)) {
            link.Target = linkInfoTarget(info);
            haveLinkInfo = true;
        }
        offset += size;
    }

    const bool unicode = flags & IsUnicode;
    // Reads one counted string and moves offset past it; with its flag clear, offset stays and the
    // result is empty. The count is in characters and no NUL is expected: 5 characters take 2 + 10
    // bytes in Unicode, 2 + 5 otherwise.
    auto readString = [&](quint32 flag) {
        if (!(flags & flag))
            return QString();
        const quint16 count = need(file.u16(offset));
        const qsizetype bytes = unicode ? 2 * qsizetype{count} : qsizetype{count};
        need(file.sub(offset + 2, bytes));
        const char* text = file.at(offset + 2);
        offset += 2 + bytes;
        if (!unicode)
            return fromCp1252(text, bytes);
        QString s(count, Qt::Uninitialized);
        for (quint16 i = 0; i < count; ++i)
            s[i] = QChar(static_cast<quint16>(static_cast<quint8>(text[2 * i]) |
                                              static_cast<quint8>(text[2 * i + 1]) << 8));
        return s;
    };
    link.Description = readString(HasName);
    // Called only to move offset past the string; without it the working folder would be read from
    // the wrong place.
    readString(HasRelativePath);
    link.WorkDir = readString(HasWorkingDir);
    link.Arguments = readString(HasArguments);
    readString(HasIconLocation);

    // The strings are behind, so offset now stands at the first extra data block.
    if (!haveLinkInfo && (flags & HasExpString))
        link.Target = environmentTarget(file, offset);
    return link;
}

} // namespace

int ParseShellLink(const QByteArray& Data, TShellLinkData& Link) {
    // Link is filled only once parse has returned, so a failure leaves it empty; with
    // ShellLinkNoPath the other fields are still handed over.
    Link = TShellLinkData();
    try {
        TShellLinkData parsed = parse(Data);
        const int status = parsed.Target.isEmpty() ? ShellLinkNoPath : ShellLinkOk;
        Link = std::move(parsed);
        return status;
    } catch (const Failure& f) {
        return f.status;
    }
}

int ReadShellLinkEx(const QString& LinkName, QString& Target, QString& Arguments, QString& WorkDir,
                    QString& Description, bool& RunAsAdmin) {
    Target.clear();
    Arguments.clear();
    WorkDir.clear();
    Description.clear();
    RunAsAdmin = false;
    if (LinkName.isEmpty() || !QFileInfo(LinkName).isFile())
        return ShellLinkNotFound;
    QFile file(LinkName);
    if (!file.open(QIODevice::ReadOnly))
        return ShellLinkUnreadable;
    if (file.size() > kMaxLinkFileSize)
        return ShellLinkTooLarge;
    // One byte more than the limit is asked for, so that a file that grew after size() was taken
    // is noticed rather than cut off.
    const QByteArray data = file.read(kMaxLinkFileSize + 1);
    if (data.size() > kMaxLinkFileSize)
        return ShellLinkTooLarge;
    TShellLinkData link;
    const int status = ParseShellLink(data, link);
    Target = link.Target;
    Arguments = link.Arguments;
    WorkDir = link.WorkDir;
    Description = link.Description;
    RunAsAdmin = link.RunAsAdmin;
    return status;
}

bool ReadShellLink(const QString& LinkName, QString& Target, QString& Arguments, QString& WorkDir,
                   QString& Description) {
    bool runAsAdmin = false;
    const int status =
        ReadShellLinkEx(LinkName, Target, Arguments, WorkDir, Description, runAsAdmin);
    // Only a bool is left of the status, and the administrator flag is dropped; a caller that
    // needs either uses ReadShellLinkEx.
    return status >= 0 && status != ShellLinkNotFound;
}
