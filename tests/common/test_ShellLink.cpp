// The shell-link reader on link files built byte by byte here, following the
// published format, and cross-checked against lnkinfo (liblnk) on the same
// files.
#include "common/ShellLink.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

// ---- building link files -------------------------------------------------

void putU16(QByteArray& b, quint32 v) {
    // Little-endian: the low byte goes first. The masks drop whatever lies above bit 15, so a
    // longer value is cut without notice.
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}
// Built from two putU16 calls, low half first: 0x1234ABCD is stored as CD AB 34 12.
void putU32(QByteArray& b, quint32 v) {
    putU16(b, v & 0xFFFF);
    putU16(b, v >> 16);
}
// Overwrites four bytes in place, so a size can be filled in late or a finished link damaged. The
// four bytes must already exist at that position; otherwise the array would grow and later offsets
// would shift.
void setU32(QByteArray& b, qsizetype at, quint32 v) {
    QByteArray tmp;
    putU32(tmp, v);
    b.replace(at, 4, tmp);
}
// Writes one unit per QChar, so a character outside the basic plane becomes its two surrogates.
// The terminator takes two bytes, which stringData cuts off again.
QByteArray utf16z(const QString& s) {
    QByteArray b;
    for (QChar c : s)
        putU16(b, c.unicode());
    putU16(b, 0);
    return b;
}
// Windows-1252 for the characters the fixtures use; the rest becomes "?".
QByteArray cp1252(const QString& s) {
    // These characters lie above U+00FF but have a byte of their own in 0x80 to 0x9F. Without the
    // map they would fall into the "?" branch; ü (0xFC) needs no entry because its code is its
    // byte.
    const QMap<char16_t, char> high = {{u'€', '\x80'}, {u'Œ', '\x8C'}, {u'–', '\x96'}};
    QByteArray b;
    for (QChar c : s) {
        if (high.contains(c.unicode()))
            b.append(high.value(c.unicode()));
        else
            b.append(c.unicode() < 0x100 ? char(c.unicode()) : '?');
    }
    return b;
}

// Bits of the header's flags field. buildLink derives them from the spec, and stringData uses the
// same bits to decide which strings to write, so header and content cannot drift apart.
constexpr quint32 HasLinkTargetIDList = 0x1, HasLinkInfo = 0x2, HasName = 0x4,
                  HasRelativePath = 0x8, HasWorkingDir = 0x10, HasArguments = 0x20,
                  IsUnicode = 0x80, HasExpString = 0x200;

// Describes one link file for buildLink. An unset optional leaves its part out of the file, while
// for the plain strings in the description line being empty means absent.
struct LinkSpec {
    // Merged into the derived flags as it is, for bits that have no content of their own, such as
    // SLDF_RUNAS_USER.
    quint32 moreFlags = 0;
    bool idList = true;
    std::optional<QString> localBase; // VolumeID and LocalBasePath
    std::optional<QString> netName;   // CommonNetworkRelativeLink
    // Written as part of the link info, so it has no effect unless localBase or netName is set.
    QString suffix;
    bool unicodeInfo = false; // link info with its Unicode offsets
    // Independent of unicodeInfo: this one sets IsUnicode and governs the counted strings, the
    // other governs the paths inside the link info.
    bool unicodeStrings = true;
    QString description, relativePath, workDir, arguments;
    std::optional<QString> environmentTarget;
};

// Needs s.netName to be set. The header is five 32-bit fields (0x14), or seven (0x1C) with the
// Unicode offsets. For "\\nas\share" the name takes 11 bytes plus its NUL, which makes 32 bytes in
// all.
QByteArray commonNetworkRelativeLink(const LinkSpec& s) {
    QByteArray c;
    const quint32 header = s.unicodeInfo ? 0x1C : 0x14;
    const QByteArray ansi = cp1252(*s.netName) + '\0';
    putU32(c, 0);       // size, set below
    putU32(c, 0x2);     // ValidNetType
    putU32(c, header);  // NetNameOffset
    putU32(c, 0);       // DeviceNameOffset
    putU32(c, 0x20000); // WNNC_NET_LANMAN
    if (s.unicodeInfo) {
        // The wide name follows directly behind the ANSI one, without padding. For "\\server\Σ"
        // that is 28 + 11 = 39, an odd offset, so the reader has to cope with unaligned UTF-16.
        putU32(c, header + quint32(ansi.size()));
        putU32(c, 0);
    }
    c += ansi;
    if (s.unicodeInfo)
        c += utf16z(*s.netName);
    // The size counts the whole structure including this field, so it can be filled in only when
    // the last byte is there.
    setU32(c, 0, quint32(c.size()));
    return c;
}

// Collects the body first and the header last, because the header stores offsets that are known
// only once the parts are placed. Those of absent parts stay 0.
QByteArray linkInfo(const LinkSpec& s) {
    const quint32 header = s.unicodeInfo ? 0x24 : 0x1C;
    QByteArray body;
    quint32 flags = 0, volumeOffset = 0, baseOffset = 0, cnrlOffset = 0, suffixOffset = 0,
            baseOffsetW = 0, suffixOffsetW = 0;
    // Offsets count from the start of the link info, not of the body, hence the header size is
    // added. It must be called before the part it describes is appended.
    auto here = [&] { return header + quint32(body.size()); };
    if (s.localBase) {
        flags |= 0x1;
        volumeOffset = here();
        // 0x11 covers the four 32-bit fields and the single NUL of the label. Without Unicode
        // offsets the base path therefore starts at 0x1C + 0x11 = 0x2D.
        putU32(body, 0x11); // VolumeIDSize
        putU32(body, 3);    // DRIVE_FIXED
        putU32(body, 0x1234ABCD);
        putU32(body, 0x10); // VolumeLabelOffset: the empty label below
        body.append('\0');
        baseOffset = here();
        body += cp1252(*s.localBase) + '\0';
    }
    if (s.netName) {
        flags |= 0x2;
        cnrlOffset = here();
        body += commonNetworkRelativeLink(s);
    }
    // Written even when empty, as a lone NUL, so that the offset points at a terminated string.
    suffixOffset = here();
    body += cp1252(s.suffix) + '\0';
    if (s.unicodeInfo) {
        if (s.localBase) {
            baseOffsetW = here();
            body += utf16z(*s.localBase);
        }
        suffixOffsetW = here();
        body += utf16z(s.suffix);
    }
    QByteArray info;
    putU32(info, header + quint32(body.size()));
    putU32(info, header);
    putU32(info, flags);
    putU32(info, volumeOffset);
    putU32(info, baseOffset);
    putU32(info, cnrlOffset);
    putU32(info, suffixOffset);
    if (s.unicodeInfo) {
        putU32(info, baseOffsetW);
        putU32(info, suffixOffsetW);
    }
    return info + body;
}

// Each string is a 16-bit count followed by its characters without a terminator. The order of the
// put calls is part of the format: nothing in the data names a string, so the reader can tell them
// apart only by flag and position.
QByteArray stringData(const LinkSpec& s, quint32 flags) {
    QByteArray b;
    auto put = [&](quint32 flag, const QString& text) {
        if (!(flags & flag))
            return;
        // The count is in characters, not bytes. It fits both encodings, since cp1252 yields one
        // byte and utf16z one unit per QChar.
        putU16(b, quint32(text.size()));
        if (s.unicodeStrings) {
            QByteArray u = utf16z(text);
            b += u.left(u.size() - 2);
        } else {
            b += cp1252(text);
        }
    };
    put(HasName, s.description);
    put(HasRelativePath, s.relativePath);
    put(HasWorkingDir, s.workDir);
    put(HasArguments, s.arguments);
    return b;
}

// The block has a fixed size: 4 + 4 + 260 + 520 = 788 = 0x314. Both copies of the target are
// padded with NULs, or cut, to fill their field exactly.
QByteArray environmentBlock(const QString& target) {
    QByteArray b;
    putU32(b, 0x314);
    putU32(b, 0xA0000001);
    b += cp1252(target).leftJustified(260, '\0', true);
    b += utf16z(target).leftJustified(520, '\0', true);
    return b;
}

// The flags are settled before the first byte is written because they stand in the header. The
// parts then follow in fixed order: header, item list, link info, strings, extra data.
QByteArray buildLink(const LinkSpec& s) {
    quint32 flags = s.moreFlags;
    if (s.idList)
        flags |= HasLinkTargetIDList;
    // Either kind of path calls for link info. With neither, the block is left out completely and
    // the environment target has to supply the path.
    if (s.localBase || s.netName)
        flags |= HasLinkInfo;
    if (s.unicodeStrings)
        flags |= IsUnicode;
    if (!s.description.isEmpty())
        flags |= HasName;
    if (!s.relativePath.isEmpty())
        flags |= HasRelativePath;
    if (!s.workDir.isEmpty())
        flags |= HasWorkingDir;
    if (!s.arguments.isEmpty())
        flags |= HasArguments;
    if (s.environmentTarget)
        flags |= HasExpString;

    QByteArray b;
    // 0x4C is the size of the header: 4 + 16 + 4 + 4 + 24 + 4 + 4 + 4 + 12 = 76 bytes. The flags
    // lie at 0x14, behind size and class id.
    putU32(b, 0x4C);
    b += QByteArray::fromHex("0114020000000000c000000000000046");
    putU32(b, flags);
    putU32(b, 0x10);           // FILE_ATTRIBUTE_DIRECTORY
    b += QByteArray(24, '\0'); // creation, access and write times
    putU32(b, 0);              // file size
    putU32(b, 0);              // icon index
    putU32(b, 1);              // SW_SHOWNORMAL
    b += QByteArray(12, '\0'); // hot key and reserved fields
    if (s.idList) {
        // One opaque shell item, which the reader skips by the list's size.
        const QByteArray item = QByteArray::fromHex("1400") + QByteArray(18, '\x7f');
        // The list size counts the 20-byte item and the two-byte end mark written after it, but
        // not this field itself: 22.
        putU16(b, quint32(item.size() + 2));
        b += item;
        putU16(b, 0);
    }
    if (flags & HasLinkInfo)
        b += linkInfo(s);
    b += stringData(s, flags);
    if (s.environmentTarget)
        b += environmentBlock(*s.environmentTarget);
    putU32(b, 0); // terminal block
    return b;
}

// ---- reading them --------------------------------------------------------

struct Read {
    int status = -100;
    TShellLinkData link;
};

Read readLink(const QString& path) {
    Read r;
    // Outputs start dirty so that clearing them is part of what is checked.
    r.link = {"x", "x", "x", "x", true};
    r.status = ReadShellLinkEx(path, r.link.Target, r.link.Arguments, r.link.WorkDir,
                               r.link.Description, r.link.RunAsAdmin);
    return r;
}

// Opening with WriteOnly truncates, so tests can reuse one name for case after case. The file is
// closed when f goes out of scope, and the bytes are on disk before the caller reads the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes) {
    const QString path = dir.filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
    return path;
}

// The expected result is spelled out by hand instead of being computed from the spec, so an error
// in the builder does not slip into both sides.
struct ValidCase {
    const char* name;
    LinkSpec spec;
    TShellLinkData expected;
};

// Shared by the test with fixed expectations and the comparison with lnkinfo; a case added here
// runs in both.
std::vector<ValidCase> validCases() {
    std::vector<ValidCase> cases;
    {
        LinkSpec s;
        s.localBase = "C:\\Users\\Public\\Documents";
        s.description = u"Büro-Ablage ✓"_qs;
        s.workDir = "C:\\Users\\Public";
        s.arguments = "/n /e,\"C:\\Users\"";
        cases.push_back(
            {"local path, Unicode strings",
             s,
             {"C:\\Users\\Public\\Documents", s.arguments, s.workDir, s.description, false}});
    }
    {
        LinkSpec s;
        s.localBase = "Z:\\";
        // Local path and share are both present. The expected target takes the share and joins the
        // suffix with a backslash that neither part contains.
        s.netName = "\\\\fileserver\\projects";
        s.suffix = "Archiv\\2024";
        s.description = "Projekte";
        cases.push_back({"network path preferred over the local one",
                         s,
                         {"\\\\fileserver\\projects\\Archiv\\2024", "", "", "Projekte", false}});
    }
    {
        LinkSpec s;
        s.netName = "\\\\nas\\share";
        // Drops the flag together with the list, so the link info follows the header directly. The
        // empty suffix must not leave a trailing backslash on the share.
        s.idList = false;
        cases.push_back({"network share itself", s, {"\\\\nas\\share", "", "", "", false}});
    }
    {
        LinkSpec s;
        s.localBase = u"D:\\Ωmega\\Daten"_qs;
        s.netName = u"\\\\server\\Σ"_qs;
        s.suffix = u"Überblick"_qs;
        // Ω and Σ turn into "?" in the ANSI copies, so the expected target can only come from the
        // Unicode offsets.
        s.unicodeInfo = true;
        cases.push_back(
            {"Unicode link information", s, {u"\\\\server\\Σ\\Überblick"_qs, "", "", "", false}});
    }
    {
        LinkSpec s;
        s.localBase = u"C:\\Café\\Rechnungen"_qs;
        s.unicodeStrings = false;
        // The check mark has no Windows-1252 byte and is already lost when the fixture is written,
        // hence the "?" in the expected description.
        s.description = u"Preise in € – Œuvre ß ✓"_qs;
        s.workDir = u"C:\\Café"_qs;
        s.arguments = "-x";
        cases.push_back({"ANSI strings in Windows-1252",
                         s,
                         {u"C:\\Café\\Rechnungen"_qs, "-x", u"C:\\Café"_qs,
                          u"Preise in € – Œuvre ß ?"_qs, false}});
    }
    {
        LinkSpec s;
        s.localBase = "C:\\Windows\\System32\\cmd.exe";
        s.moreFlags = SLDF_RUNAS_USER;
        s.arguments = "/k";
        cases.push_back(
            {"run as administrator", s, {"C:\\Windows\\System32\\cmd.exe", "/k", "", "", true}});
    }
    {
        LinkSpec s;
        // No link info is written here. The variable is expected back unexpanded.
        s.environmentTarget = "%USERPROFILE%\\Documents";
        s.description = "Dokumente";
        cases.push_back({"environment-variable target only",
                         s,
                         {"%USERPROFILE%\\Documents", "", "", "Dokumente", false}});
    }
    return cases;
}

void expectLink(const TShellLinkData& got, const TShellLinkData& want) {
    EXPECT_EQ(got.Target, want.Target);
    EXPECT_EQ(got.Arguments, want.Arguments);
    EXPECT_EQ(got.WorkDir, want.WorkDir);
    EXPECT_EQ(got.Description, want.Description);
    EXPECT_EQ(got.RunAsAdmin, want.RunAsAdmin);
}

// Runs each case through both entry points; the shorter ReadShellLink reports success as a bool
// and gives no run-as flag.
TEST(ShellLink, ReadsTargetStringsAndRunAsFlag) {
    QTemporaryDir dir;
    for (const ValidCase& c : validCases()) {
        SCOPED_TRACE(c.name);
        const Read r = readLink(writeFile(dir, "target.lnk", buildLink(c.spec)));
        EXPECT_EQ(r.status, ShellLinkOk);
        expectLink(r.link, c.expected);
        QString t, a, w, d;
        EXPECT_TRUE(ReadShellLink(dir.filePath("target.lnk"), t, a, w, d));
        EXPECT_EQ(t, c.expected.Target);
    }
}

// ---- lnkinfo as the reference --------------------------------------------

QMap<QString, QString> lnkinfoFields(const QString& path) {
    // Turns the tool's indented "name : value" lines into a map. If the tool fails or prints
    // nothing usable the map is empty, which the caller treats as a failure.
    QProcess p;
    p.start("lnkinfo", {"-c", "windows-1252", path});
    p.waitForFinished(30000);
    QMap<QString, QString> fields;
    for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split('\n')) {
        // Splitting at the first colon keeps the one in a value such as "C:\Data".
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.startsWith('\t'))
            fields.insert(line.left(colon).trimmed(), line.mid(colon + 1).trimmed());
    }
    return fields;
}

TEST(ShellLink, AgreesWithLnkinfo) {
    if (QStandardPaths::findExecutable("lnkinfo").isEmpty())
        GTEST_SKIP() << "lnkinfo (liblnk-utils) is not installed";
    QTemporaryDir dir;
    for (const ValidCase& c : validCases()) {
        SCOPED_TRACE(c.name);
        const QString path = writeFile(dir, "check.lnk", buildLink(c.spec));
        const QMap<QString, QString> ref = lnkinfoFields(path);
        ASSERT_FALSE(ref.isEmpty()) << "lnkinfo could not read the fixture";
        const Read r = readLink(path);
        // The nested defaults repeat the reader's own preference: share, then local path, then
        // environment target. A missing field yields an empty string, which is also what the
        // reader returns for it.
        const QString refTarget = ref.value(
            "Network path", ref.value("Local path", ref.value("Environment variables location")));
        EXPECT_EQ(r.link.Target, refTarget);
        EXPECT_EQ(r.link.Description, ref.value("Description"));
        EXPECT_EQ(r.link.WorkDir, ref.value("Working directory"));
        EXPECT_EQ(r.link.Arguments, ref.value("Command line arguments"));
    }
}

// ---- what is not a link --------------------------------------------------

TEST(ShellLink, MissingFileOrFolderIsStatusTwoWithEmptyOutputs) {
    QTemporaryDir dir;
    for (const QString& path : {dir.filePath("absent.lnk"), dir.path(), QString()}) {
        const Read r = readLink(path);
        EXPECT_EQ(r.status, ShellLinkNotFound) << path.toStdString();
        expectLink(r.link, {});
        QString t = "x", a, w, d;
        EXPECT_FALSE(ReadShellLink(path, t, a, w, d));
        EXPECT_TRUE(t.isEmpty());
    }
}

// The fixture has an item list, both kinds of path, Unicode offsets and two strings, so the cuts
// fall into each of these parts. Every shorter prefix must give a negative status and leave the
// outputs empty.
TEST(ShellLink, EveryCutOfAValidLinkFailsCleanly) {
    LinkSpec s;
    s.localBase = "Z:\\";
    s.netName = "\\\\fileserver\\projects";
    s.suffix = "Archiv";
    s.unicodeInfo = true;
    s.description = "Projekte";
    s.workDir = "Z:\\";
    const QByteArray full = buildLink(s);
    const qsizetype stringsEnd = full.size() - 4; // before the terminal block
    for (qsizetype n = 0; n < stringsEnd; ++n) {
        TShellLinkData link;
        const int status = ParseShellLink(full.left(n), link);
        EXPECT_LT(status, 0) << "cut at " << n;
        expectLink(link, {});
    }
    // The extra data after the strings is not needed for a link with link info.
    TShellLinkData link;
    EXPECT_EQ(ParseShellLink(full.left(stringsEnd), link), ShellLinkOk);
}

// With no item list the link info starts right behind the header, at 0x4C, so damage can be placed
// by fixed offsets: size at +0, header size +4, flags +8, base path +16, network link +20.
TEST(ShellLink, RejectsInconsistentFiles) {
    LinkSpec s;
    s.localBase = "C:\\Data";
    s.idList = false;
    s.description = "d";
    const QByteArray good = buildLink(s);
    const qsizetype info = 0x4C;
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
        int status;
    };
    // In the undamaged link the path "C:\Data" lies at 0x2D of the link info, its NUL at 0x34 and
    // the empty suffix at 0x35, so the info is 0x36 bytes long. The description's count follows;
    // setting its high byte turns 1 into 0x0101 = 257 characters, far more than remain.
    const std::vector<Case> cases = {
        {"text file", [](QByteArray& b) { b = "[InternetShortcut]\nURL=file:///\n"; },
         ShellLinkNotALink},
        {"wrong class id", [](QByteArray& b) { b[10] = 'X'; }, ShellLinkNotALink},
        {"item list past the end",
         [](QByteArray& b) {
             // Keeps the flags the fixture already has and adds the item list bit. The two bytes
             // inserted below then claim a list of 65535 bytes.
             setU32(b, 0x14, 0x1 | 0x2 | 0x4 | 0x80);
             b.insert(0x4C, QByteArray::fromHex("ffff"));
         },
         ShellLinkTruncated},
        {"link info larger than the file", [&](QByteArray& b) { setU32(b, info, 0x7FFFFFF0); },
         ShellLinkTruncated},
        {"link info smaller than its header", [&](QByteArray& b) { setU32(b, info, 8); },
         ShellLinkMalformed},
        {"header size beyond link info", [&](QByteArray& b) { setU32(b, info + 4, 0x400); },
         ShellLinkMalformed},
        {"base path offset outside", [&](QByteArray& b) { setU32(b, info + 16, 0xFFFFFFFF); },
         ShellLinkMalformed},
        {"base path without its end",
         [&](QByteArray& b) {
             // Link info now ends just before the NUL of "C:\Data".
             setU32(b, info, quint32(b.indexOf("C:\\Data") - info + 7));
         },
         ShellLinkMalformed},
        {"network link size outside",
         [&](QByteArray& b) {
             // Leaves just the network bit set and points its offset at 0x1C, where the volume
             // data stood. The size written there, 0x10000, exceeds the link info.
             setU32(b, info + 8, 0x2);
             setU32(b, info + 20, 0x1C);
             setU32(b, info + 0x1C, 0x10000);
         },
         ShellLinkMalformed},
        {"string longer than the file", [&](QByteArray& b) { b[info + 0x36 + 1] = 0x01; },
         ShellLinkTruncated},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh copy, so the changes do not add up.
        QByteArray bytes = good;
        c.damage(bytes);
        TShellLinkData link;
        EXPECT_EQ(ParseShellLink(bytes, link), c.status) << c.name;
        expectLink(link, {});
    }
}

} // namespace
