// The version block as the build embeds it, read back from the files on disk.
#include "common/VersionInfo.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

namespace {

const QString kProgram = QStringLiteral(VELMORA_BIN_DIR "/velmora");

// The fallback says "3.1" while the embedded block yields "3.1.0". This difference lets the tests
// tell whether a text was read from the file or is the default.
QString versionText(const QString& file) {
    return GetVersionText(file, "Velmora", "3.1");
}

// Resolves to the running test executable, a real ELF file that serves below as the one without a
// version block.
QString selfPath() {
    return QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
}

TEST(VersionInfo, ProgramCarriesItsOwnBlock) {
    for (const QString& program : {kProgram, QStringLiteral(VELMORA_BIN_DIR "/velmora-cli")}) {
        // The command line program may be absent from a build and is then passed over. The main
        // program may not: if it is missing, the checks fail.
        if (program != kProgram && !QFileInfo::exists(program))
            continue;
        SCOPED_TRACE(program.toStdString());
        EXPECT_EQ(versionText(program), "Velmora (Vers. 3.1.0)");
        TFileVersionInfo info;
        ASSERT_TRUE(ReadVersionInfo(program, info));
        EXPECT_EQ(info.Company, "Velmora-Projekt, Bremen");
        EXPECT_EQ(info.Description, "Velmora");
        EXPECT_EQ(info.Version, "3.1.0.0");
        EXPECT_EQ(info.InternalName, "Velmora");
        EXPECT_EQ(info.Copyright, u"© 2026 Velmora-Projekt"_qs);
        EXPECT_EQ(info.Comments, "");
    }
}

// Packaging strips executables; the block must survive that.
TEST(VersionInfo, BlockSurvivesStripping) {
    if (QStandardPaths::findExecutable("strip").isEmpty())
        GTEST_SKIP() << "strip (binutils) is not installed";
    QTemporaryDir dir;
    const QString stripped = dir.filePath("velmora");
    // Writes the stripped copy to a new file, leaving the built program as it is for the other
    // tests. A non-zero result also covers the case that strip could not be started.
    ASSERT_EQ(QProcess::execute("strip", {"-o", stripped, kProgram}), 0);
    EXPECT_EQ(versionText(stripped), "Velmora (Vers. 3.1.0)");
}

// Each of these files must give the default text, a false return and empty fields, whatever the
// reason the block cannot be read.
TEST(VersionInfo, FilesWithoutAReadableBlockGiveTheDefaults) {
    QTemporaryDir dir;
    // Returns the full path so that the list below can create its files in place. The file is
    // closed on return, before it is read.
    auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QFile program(kProgram);
    ASSERT_TRUE(program.open(QIODevice::ReadOnly));
    const QByteArray image = program.readAll();
    // A copy whose section table is cut off, and one whose block lost its end mark.
    // The magic text may also stand in the program's own reader code, so
    // every place it occurs is damaged.
    QByteArray unterminated = image;
    const QByteArray magic = "VELMORA-VERSION-BLOCK/1";
    qsizetype block = unterminated.indexOf(magic);
    // An ELF file starts with its own magic, so a match has to lie beyond position 0; -1 would
    // mean the program has no block to damage.
    ASSERT_GT(block, 0);
    // The search goes on from block + 1 because the magic itself is kept; starting at block would
    // find the same place for ever. The 24 skipped bytes are its 23 characters and their NUL.
    // Equal lengths in the replacement keep the file's offsets valid.
    for (; block >= 0; block = unterminated.indexOf(magic, block + 1))
        unterminated.replace(block + 24, 400, QByteArray(400, 'x'));

    const std::vector<std::pair<const char*, QString>> files = {
        {"ELF without a block", selfPath()},
        {"block without translation", VERSION_PROBE_UNTRANSLATED},
        {"missing file", dir.filePath("absent")},
        {"folder", dir.path()},
        {"empty file", write("empty", "")},
        {"script", write("script.sh", "#!/bin/sh\necho Velmora\n")},
        {"cut ELF", write("cut", image.left(image.size() / 2))},
        {"damaged block", write("damaged", unterminated)},
    };
    for (const auto& [name, path] : files) {
        EXPECT_EQ(versionText(path), "Velmora (Vers. 3.1)") << name;
        TFileVersionInfo info;
        EXPECT_FALSE(ReadVersionInfo(path, info)) << name;
        EXPECT_TRUE(info.InternalName.isEmpty() && info.Version.isEmpty()) << name;
    }
}

// The block is readable but has no InternalName, so the text starts with an empty name and not
// with the default. The defaults stand in for an unreadable block, not for single missing keys.
TEST(VersionInfo, UsesTheBlocksOwnTranslationAndKeys) {
    // FileVersion "10", no InternalName, no CompanyName, string table 040704B0.
    EXPECT_EQ(versionText(VERSION_PROBE_PLAIN), " (Vers. 10)");
    TFileVersionInfo info;
    ASSERT_TRUE(ReadVersionInfo(VERSION_PROBE_PLAIN, info));
    EXPECT_EQ(info.Version, "10");
    EXPECT_EQ(info.Comments, "Nur ein Test");
    EXPECT_EQ(info.Company, "");
    EXPECT_EQ(info.Description, "Velmora");
}

TEST(VersionInfo, ParsesOnlyWellFormedBlocks) {
    // The explicit length takes in the NUL behind the 23 visible characters, which belongs to the
    // mark.
    const QByteArray magic("VELMORA-VERSION-BLOCK/1\0", 24);
    using Block = std::optional<QMap<QString, QString>>;
    // A lone end mark is a valid block without entries: an empty map, as opposed to nullopt for a
    // malformed one.
    EXPECT_EQ(ParseVersionBlock(magic + QByteArray("\0", 1)), Block(QMap<QString, QString>{}));
    // Entries are key and value, each closed by a NUL, and an empty key ends the list. The first
    // of two equal keys wins, and bytes after the end mark are ignored.
    EXPECT_EQ(ParseVersionBlock(magic + QByteArray("a\0one\0a\0two\0\0padding", 20)),
              Block(QMap<QString, QString>{{"a", "one"}}));
    EXPECT_EQ(ParseVersionBlock(magic + QByteArray("a\0one\0", 6)), std::nullopt); // no end mark
    EXPECT_EQ(ParseVersionBlock(magic + QByteArray("a\0one", 5)), std::nullopt);
    EXPECT_EQ(ParseVersionBlock(QByteArray("VELMORA-VERSION-BLOCK/2\0\0", 25)), std::nullopt);
}

// A minimal ELF image: header, section names, one data section, section table.
QByteArray buildElf(bool is64, bool bigEndian, const QByteArray& sectionName,
                    const QByteArray& data) {
    QByteArray out;
    // Writes a number in the byte order of the image. With width 2, 0x0102 gives 01 02 in
    // big-endian order, where the first shift is 8, and 02 01 otherwise.
    auto put = [&](quint64 v, int width) {
        for (int i = 0; i < width; ++i) {
            const int shift = 8 * (bigEndian ? width - 1 - i : i);
            out.append(char((v >> shift) & 0xFF));
        }
    };
    const int word = is64 ? 8 : 4;
    const quint64 headerSize = is64 ? 0x40 : 0x34;
    const quint64 entrySize = is64 ? 0x40 : 0x28;
    // Section headers refer to names by their position in this table: ".shstrtab" starts at 1
    // behind the leading NUL, the caller's name at 11. The section calls below rely on these
    // numbers.
    const QByteArray names = QByteArray("\0.shstrtab\0", 11) + sectionName + '\0';
    const quint64 namesAt = headerSize, dataAt = namesAt + names.size();
    // The section table comes last, so cutting a single byte from the image damages its final
    // entry.
    const quint64 tableAt = dataAt + data.size();

    out += QByteArray("\x7f"
                      "ELF",
                      4);
    // Class and byte order, the two things a reader needs before it can interpret any wider field.
    // With the ten bytes after them they complete the 16-byte identification.
    out += char(is64 ? 2 : 1);
    out += char(bigEndian ? 2 : 1);
    out += QByteArray("\x01\0\0\0\0\0\0\0\0\0", 10);
    put(2, 2);          // e_type: executable
    // The machine number is the same in all four layouts, so it gives no hint about word size or
    // byte order.
    put(62, 2);         // e_machine
    put(1, 4);          // e_version
    put(0, word);       // e_entry
    put(0, word);       // e_phoff
    put(tableAt, word); // e_shoff
    put(0, 4);          // e_flags
    put(headerSize, 2);
    put(0, 2); // e_phentsize
    put(0, 2); // e_phnum
    put(entrySize, 2);
    put(3, 2); // e_shnum
    put(1, 2); // e_shstrndx
    out += names + data;
    auto section = [&](quint32 name, quint32 type, quint64 offset, quint64 size) {
        const qsizetype start = out.size();
        put(name, 4);
        put(type, 4);
        put(0, word); // flags
        put(0, word); // address
        put(offset, word);
        put(size, word);
        put(0, 4); // link
        // Fills the entry up to its fixed size: 44 of 64 bytes are written for 64-bit images, 28
        // of 40 for 32-bit ones.
        out += QByteArray(qsizetype(entrySize) - (out.size() - start), '\0');
    };
    // Entry 0 is the reserved empty one. The name table has to come next, because the header names
    // index 1 as its place.
    section(0, 0, 0, 0);
    section(1, 3, namesAt, quint64(names.size()));
    section(11, 1, dataAt, quint64(data.size()));
    return out;
}

// Runs all four combinations of word size and byte order, since a build's own programs can show
// just one of them.
TEST(VersionInfo, FindsTheSectionInImagesOfEveryLayout) {
    const QByteArray block("VELMORA-VERSION-BLOCK/1\0x\0y\0\0", 29);
    for (const bool is64 : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(testing::Message() << (is64 ? "64" : "32") << (bigEndian ? " BE" : " LE"));
            QByteArray image = buildElf(is64, bigEndian, VersionBlockSection, block);
            QBuffer buffer(&image);
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            EXPECT_EQ(ReadElfSection(buffer, VersionBlockSection), block);
            EXPECT_EQ(ReadElfSection(buffer, ".velmora.versio"), std::nullopt);
            // The block has 29 bytes. With a limit of 16 the section is refused, not returned in
            // part.
            EXPECT_EQ(ReadElfSection(buffer, VersionBlockSection, 16), std::nullopt);
            QBuffer cut;
            // One missing byte leaves the section table incomplete, and the lookup fails although
            // the block itself is still whole.
            cut.setData(image.left(image.size() - 1));
            ASSERT_TRUE(cut.open(QIODevice::ReadOnly));
            EXPECT_EQ(ReadElfSection(cut, VersionBlockSection), std::nullopt);
        }
    }
}

// Checks fragments instead of whole lines, so the wording around them can change without breaking
// the test.
TEST(VersionInfo, InformationLinesNameMakerAndContact) {
    EXPECT_TRUE(ProgramMakerLine().contains("2026")) << ProgramMakerLine().toStdString();
    EXPECT_TRUE(ProgramMakerLine().contains("Velmora-Projekt"));
    EXPECT_TRUE(ProgramContactLine().startsWith("Kontakt: "));
    EXPECT_TRUE(ProgramContactLine().contains('@'));
}

} // namespace
