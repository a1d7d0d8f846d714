/*
 * Decodes 8-bit text through cached lookup tables, and splits, quotes, joins and shortens text and
 * paths. Decoding goes from ConvertFromCodePage to tableFor, which builds a table on the first
 * request for a code page and hands out the stored one afterwards. That cache is the only state
 * kept between calls, and a mutex guards it. The other helpers work on their arguments alone,
 * except the folder look-up, which asks Qt and the file system.
 */
#include "common/TextUtils.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <mutex>

namespace {

using CodePageTable = std::array<char16_t, 256>;

// One table per code page, built once by asking iconv for every byte on its
// own: single-byte code pages map byte to character one by one, and a table
// keeps the decoding of large console outputs cheap.
CodePageTable buildTable(int codePage) {
    CodePageTable table{};
    for (int b = 0; b < 256; ++b)
        table[static_cast<size_t>(b)] = static_cast<char16_t>(b); // ISO 8859-1 fallback
    const QByteArray name = "CP" + QByteArray::number(codePage);
    iconv_t cd = iconv_open("UTF-16LE", name.constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return table;
    for (int b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        unsigned char out[8] = {};
        char* inPtr = &in;
        size_t inLeft = 1;
        char* outPtr = reinterpret_cast<char*>(out);
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr); // reset shift state
        const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        const size_t produced = sizeof out - outLeft;
        // The buffer has room for more than one UTF-16 unit, so a byte that decodes to several
        // shows up as produced != 2 and becomes U+FFFD, which keeps the one byte, one character
        // rule.
        if (rc == static_cast<size_t>(-1) || inLeft != 0 || produced != 2)
            table[static_cast<size_t>(b)] = u'\uFFFD';
        else
            table[static_cast<size_t>(b)] = static_cast<char16_t>(out[0] | (out[1] << 8));
    }
    iconv_close(cd);
    return table;
}

const CodePageTable& tableFor(int codePage) {
    static std::mutex mutex;
    static std::map<int, CodePageTable> tables;
    // Held while a missing table is built, so two threads cannot build the same one. The returned
    // reference is used after the lock is released; that works because std::map does not move its
    // elements on insertion and no table is changed or erased later.
    std::lock_guard lock(mutex);
    auto it = tables.find(codePage);
    if (it == tables.end())
        it = tables.emplace(codePage, buildTable(codePage)).first;
    return it->second;
}

} // namespace

QString ConvertFromCodePage(const QByteArray& Data, int CodePage) {
    if (Data.isEmpty())
        return QString();
    const CodePageTable& table = tableFor(CodePage);
    QString result(Data.size(), Qt::Uninitialized);
    QChar* out = result.data();
    // Plain char may be signed, and a byte such as 0x80 would then give a negative table index.
    const auto* in = reinterpret_cast<const unsigned char*>(Data.constData());
    for (qsizetype i = 0; i < Data.size(); ++i)
        out[i] = QChar(table[in[i]]);
    return result;
}

// Repeated calls on "a;;b" with ';' give "a", an empty token and "b". An empty result can
// therefore mean an empty field or used-up text; "a;" leaves Text empty after "a", with no further
// field to see.
QString TakeFirstToken(QString& Text, QChar Separator) {
    if (Text.isEmpty())
        return QString();
    const qsizetype p = Text.indexOf(Separator);
    if (p < 0) {
        QString token = Text;
        Text.clear();
        return token;
    }
    QString token = Text.left(p);
    Text.remove(0, p + 1);
    return token;
}

QString QuoteWhenContains(const QString& Text, const QString& Chars) {
    if (Text.isEmpty())
        return QString();
    bool quote = Chars.isEmpty();
    for (QChar c : Chars) {
        if (Text.contains(c)) {
            quote = true;
            break;
        }
    }
    if (!quote)
        return Text;
    QString inner = Text;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}

namespace {

QString withoutTrailingDelimiter(QString path) {
    // The size check keeps the root "/" from becoming empty.
    while (path.size() > 1 && path.endsWith(PathDelimiter))
        path.chop(1);
    return path;
}

} // namespace

QString GetSpecialFolderPath(int FolderId) {
    QString path;
    switch (FolderId) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
        path = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        break;
    case CSIDL_PERSONAL:
        path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        // Minimal systems often have no documents folder; callers then fall back.
        if (!path.isEmpty() && !QFileInfo(path).isDir())
            path.clear();
        break;
    case CSIDL_DRIVES:
        path = QDir::rootPath();
        break;
    case CSIDL_NETWORK: {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/gvfs")).isDir())
            path = runtime + QStringLiteral("/gvfs");
        break;
    }
    case CSIDL_APPDATA:
        path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        break;
    default:
        break;
    }
    return withoutTrailingDelimiter(path);
}

QString StripFileExtension(const QString& Path) {
    // Scanning from the end stops at the first dot or delimiter, so "a.b/c" comes back whole,
    // while "a/.b" gives "a/".
    for (qsizetype i = Path.size() - 1; i >= 0; --i) {
        if (Path[i] == QLatin1Char('.'))
            return Path.left(i);
        if (Path[i] == PathDelimiter)
            break;
    }
    return Path;
}

QString JoinPath(const QString& Dir, const QString& Name, const QString& Ext) {
    QString ext = Ext;
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    QString name = Name;
    // This comes before the test for an absolute name, so "/x" with "ps" gives "/x.ps" whatever
    // Dir is.
    if (!name.contains(QLatin1Char('.')) && !ext.isEmpty())
        name += QLatin1Char('.') + ext;
    if (name.startsWith(PathDelimiter) || Dir.isEmpty())
        return name;
    if (Dir.endsWith(PathDelimiter))
        return Dir + name;
    return Dir + PathDelimiter + name;
}

QString ShortenPath(const QString& Path, int MaxLen) {
    const qsizetype n = Path.size();
    if (n < MaxLen)
        return Path;
    const auto tailForm = [&] {
        return QStringLiteral("...") + Path.right(std::max(0, MaxLen - 2));
    };
    // The delimiter before the file name; a trailing delimiter is skipped.
    const qsizetype from = Path.endsWith(PathDelimiter) ? n - 2 : n - 1;
    // lastIndexOf counts a negative start from the end of the text. Hence the checks on from here
    // and on p and q in the loop: a search before index 0 would otherwise start over at the last
    // character.
    const qsizetype p = from >= 0 ? Path.lastIndexOf(PathDelimiter, from) : -1;
    if (p < 0)
        return tailForm();
    // Replace ever more of the folders before the file name, last ones first.
    for (qsizetype q = p > 0 ? Path.lastIndexOf(PathDelimiter, p - 1) : -1; q >= 0;
         q = q > 0 ? Path.lastIndexOf(PathDelimiter, q - 1) : -1) {
        // Kept head, dots, then the tail from p. For "/aa/bbb/cc/file" and MaxLen 12, p is 10: q =
        // 7 needs 8 + 3 + 5 = 16, q = 3 needs 4 + 3 + 5 = 12 and gives "/aa/.../file".
        const qsizetype length = (q + 1) + 3 + (n - p);
        if (length <= MaxLen)
            return Path.left(q + 1) + QStringLiteral("...") + Path.mid(p);
    }
    return tailForm();
}

bool IsRealEntry(const QString& Name, const QString& ExcludedFirstChars) {
    if (Name == QLatin1String(".") || Name == QLatin1String(".."))
        return false;
    if (!Name.isEmpty() && ExcludedFirstChars.contains(Name[0]))
        return false;
    return true;
}
