// PDF passwords with characters beyond ASCII, in PDFs the real Ghostscript
// wrote and libqpdf encrypted, in both engines. RC4: the password entries of
// each PDF are those the standard security handler derives from the
// PDFDocEncoding bytes of the typed password and the PDF's own /ID (checked
// here with an implementation of its own on OpenSSL's MD5 and RC4), and qpdf
// and poppler open the PDF with the password. AES-256: the password is
// prepared with SASLprep.
#include "conversion/GsEngine.h"
#include "conversion/PdfDocEncoding.h"

#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/Secrets.h"

#include <gtest/gtest.h>

// The test implements the password entries itself on the low-level calls.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>
#include <openssl/rc4.h>

#include <cstring>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace velmora::test;

namespace {

QString S(const char* text) {
    return QString::fromUtf8(text);
}

const QByteArray Pad =
    QByteArray::fromHex("28BF4E5E4E758A4164004E56FFFA01082E2E00B6D0683E802F0CA9FE6453697A");

QByteArray md5(const QByteArray& data) {
    unsigned char out[MD5_DIGEST_LENGTH];
    MD5(reinterpret_cast<const unsigned char*>(data.constData()), size_t(data.size()), out);
    return QByteArray(reinterpret_cast<const char*>(out), MD5_DIGEST_LENGTH);
}

QByteArray rc4(const QByteArray& key, const QByteArray& data) {
    RC4_KEY k;
    RC4_set_key(&k, int(key.size()), reinterpret_cast<const unsigned char*>(key.constData()));
    QByteArray out(data.size(), '\0');
    RC4(&k, size_t(data.size()), reinterpret_cast<const unsigned char*>(data.constData()),
        reinterpret_cast<unsigned char*>(out.data()));
    return out;
}

QByteArray padded(const QByteArray& password) {
    return (password + Pad).left(32);
}

// Revision 3: RC4 with the key, then 19 times with the key xor 1..19.
QByteArray rc4Rounds(const QByteArray& key, QByteArray data) {
    data = rc4(key, data);
    for (char i = 1; i <= 19; ++i) {
        QByteArray k = key;
        for (char& c : k)
            c = char(c ^ i);
        data = rc4(k, data);
    }
    return data;
}

// The /O entry for the owner and user passwords (bytes as stored).
QByteArray ownerEntry(const QByteArray& owner, const QByteArray& user, int keyBytes) {
    QByteArray h = md5(padded(owner));
    for (int i = 0; i < 50; ++i)
        h = md5(h.left(keyBytes));
    return rc4Rounds(h.left(keyBytes), padded(user));
}

// The first 16 bytes of the /U entry for the user password.
QByteArray userEntry(const QByteArray& user, const QByteArray& o, qint32 p, const QByteArray& id,
                     int keyBytes) {
    QByteArray in = padded(user) + o;
    const quint32 bits = quint32(p);
    for (int i = 0; i < 4; ++i)
        in += char((bits >> (8 * i)) & 0xFF);
    in += id;
    QByteArray h = md5(in);
    for (int i = 0; i < 50; ++i)
        h = md5(h.left(keyBytes));
    return rc4Rounds(h.left(keyBytes), md5(Pad + id));
}

struct Entries {
    QByteArray o, u, id;
    qint32 p = 0;
    int lengthBits = 0;
};

// A string object after key in qpdf's form of an object: hex (<...>) or,
// when most of its bytes are printable, literal ((...) with escapes).
QByteArray stringAfter(const QByteArray& text, const QByteArray& key) {
    qsizetype i = text.indexOf(key + ' ');
    if (i < 0)
        return QByteArray();
    i += key.size() + 1;
    // In an array (the /ID): its first string.
    while (i < text.size() && text[i] != '<' && text[i] != '(')
        ++i;
    if (i >= text.size())
        return QByteArray();
    if (text[i] == '<')
        return QByteArray::fromHex(text.mid(i + 1, text.indexOf('>', i) - i - 1));
    QByteArray out;
    int depth = 0;
    for (++i; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\\') {
            c = text[++i];
            if (c >= '0' && c <= '7') {
                int v = 0;
                for (int n = 0; n < 3 && text[i] >= '0' && text[i] <= '7'; ++n, ++i)
                    v = v * 8 + (text[i] - '0');
                --i;
                out += char(v);
                continue;
            }
            const char* from = "nrtbf";
            const char* to = "\n\r\t\b\f";
            const char* at = std::strchr(from, c);
            out += at ? to[at - from] : c;
            continue;
        }
        if (c == '(')
            ++depth;
        else if (c == ')' && depth-- == 0)
            break;
        out += c;
    }
    return out;
}

// The password entries of a PDF, read by qpdf opened with the password bytes.
Entries entriesOf(const QString& pdf, const QString& pwFile) {
    const QStringList open{S("--password-mode=bytes"), S("--password-file=") + pwFile};
    const QByteArray trailer =
        runProgram(S("qpdf"), open + QStringList{S("--show-object=trailer"), pdf}).out;
    Entries e;
    e.id = stringAfter(trailer, "/ID");
    const QString obj = QRegularExpression(S("/Encrypt (\\d+) 0 R"))
                            .match(QString::fromLatin1(trailer))
                            .captured(1);
    const QByteArray raw =
        runProgram(S("qpdf"), open + QStringList{S("--show-object=") + obj, pdf}).out;
    const QString dict = QString::fromLatin1(raw);
    e.o = stringAfter(raw, "/O");
    e.u = stringAfter(raw, "/U");
    e.p = qint32(QRegularExpression(S("/P (-?\\d+)")).match(dict).captured(1).toLongLong());
    e.lengthBits = QRegularExpression(S("/Length (\\d+)")).match(dict).captured(1).toInt();
    return e;
}

bool writeBytes(const QString& path, const QByteArray& data) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

class PdfPasswords : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        ASSERT_TRUE(Dir.isValid());
        Src = Dir.filePath(S("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        for (const char* name : {"eins.ps", "zwei.ps"})
            ASSERT_TRUE(writeBytes(Src + u'/' + S(name),
                                   QByteArray("%!PS\n/Helvetica findfont 20 scalefont setfont 72 "
                                              "700 moveto (") +
                                       name + ") show showpage\n"));
    }
    QTemporaryDir Dir;
    QString Src;
};

TEST_F(PdfPasswords, EntriesFollowThePdfDocEncodingBytesAndReadersOpenThePdf) {
    struct Case {
        const char* typed;
        QByteArray pdfDoc; // the bytes a reader makes of the typed password
    };
    const Case cases[] = {
        {"Größe", "Gr\xF6\xDF"
                  "e"},
        {"Preis 100€", "Preis 100\xA0"},
        {"Fußgängerübergänge", "Fu\xDFg\xE4ngerübergänge"},
        {"„Äß“ – Œ", "\x8C\xC4\xDF\x8D \x85 \x96"},
    };
    const qint32 permissions = -1856;
    for (const TGsEngineKind kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        for (const char* keyLength : {"40", "128"}) {
            for (const Case& c : cases) {
                QByteArray pdfDoc = c.pdfDoc;
                pdfDoc.replace("übergänge", "\xFC"
                                            "berg\xE4nge");
                SCOPED_TRACE(std::string(c.typed) + ", " + keyLength +
                             (kind == TGsEngineKind::Process ? ", process" : ", resident"));
                ASSERT_EQ(EncodePdfDoc(S(c.typed)), pdfDoc);
                const QString dest = Dir.filePath(S("out-%1-%2-%3")
                                                      .arg(int(kind))
                                                      .arg(S(keyLength))
                                                      .arg(QString::number(qHash(S(c.typed)))));
                ASSERT_TRUE(QDir().mkpath(dest));
                RecordingReport report;
                const std::unique_ptr<TGsEngine> engine = MakeGsEngine(kind, report);
                // Two files through one engine: the resident worker's second
                // file is encrypted as its first.
                for (const char* name : {"eins", "zwei"}) {
                    const TGsJob job{S("/usr"),    Src + u'/' + S(name) + S(".ps"),
                                     dest,         S("printer"),
                                     S(keyLength), SecretOf(S(c.typed)),
                                     permissions,  false,
                                     true,         60000};
                    ASSERT_TRUE(engine->ConvertFile(job))
                        << report.errors.join(u'\n').toStdString();
                    const QString pdf = dest + u'/' + S(name) + S(".pdf");
                    const QString pwFile = dest + S("/pw");
                    ASSERT_TRUE(writeBytes(pwFile, pdfDoc));
                    const Entries e = entriesOf(pdf, pwFile);
                    const int keyBytes = QByteArray(keyLength).toInt() / 8;
                    ASSERT_EQ(e.o.size(), 32) << name;
                    EXPECT_EQ(e.p, permissions);
                    EXPECT_EQ(e.lengthBits, QByteArray(keyLength).toInt());
                    EXPECT_EQ(e.o.toHex(), ownerEntry(pdfDoc, pdfDoc, keyBytes).toHex()) << name;
                    EXPECT_EQ(e.u.left(16).toHex(),
                              userEntry(pdfDoc, e.o, e.p, e.id, keyBytes).toHex())
                        << name;
                    // qpdf with the password as typed (it makes PDFDocEncoding
                    // of it for RC4) and with the bytes themselves.
                    EXPECT_EQ(
                        runProgram(S("qpdf"), {S("--password=") + S(c.typed), S("--check"), pdf})
                            .exitCode,
                        0);
                    EXPECT_EQ(
                        runProgram(S("qpdf"), {S("--password-mode=bytes"),
                                               S("--password-file=") + pwFile, S("--check"), pdf})
                            .exitCode,
                        0);
                    // The UTF-8 bytes of the password do not open it.
                    EXPECT_NE(runProgram(S("pdfinfo"), {S("-upw"), S(c.typed), pdf}).exitCode, 0);
                    // poppler takes the password's bytes as they are.
                    for (const char* option : {"-upw", "-opw"}) {
                        const ProgramRun info = runProgram(
                            S("sh"),
                            {S("-c"), S("exec pdfinfo %1 \"$(cat \"$1\")\" \"$2\"").arg(S(option)),
                             S("sh"), pwFile, pdf});
                        EXPECT_EQ(info.exitCode, 0) << option << info.err.constData();
                        EXPECT_TRUE(info.out.contains("Encrypted:       yes")) << option;
                    }
                }
            }
        }
    }
}

} // namespace

namespace {

// AES-256: the password is prepared with SASLprep, so a composed and a
// decomposed "ä" give one PDF password, which a reader that prepares what is
// typed opens with either.
TEST_F(PdfPasswords, Aes256ComposedAndDecomposedUmlautOpenThePdf) {
    const QString composed = S("M\xC3\xA4"
                               "dchen"),
                  decomposed = S("Ma\xCC\x88"
                                 "dchen");
    ASSERT_NE(composed, decomposed);
    for (const TGsEngineKind kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        for (const QString& typed : {composed, decomposed}) {
            SCOPED_TRACE((typed == composed ? "composed, " : "decomposed, ") +
                         std::string(kind == TGsEngineKind::Process ? "process" : "resident"));
            const QString dest = Dir.filePath(S("aes-%1-%2").arg(int(kind)).arg(typed.size()));
            ASSERT_TRUE(QDir().mkpath(dest));
            RecordingReport report;
            const std::unique_ptr<TGsEngine> engine = MakeGsEngine(kind, report);
            const TGsJob job{S("/usr"), Src + S("/eins.ps"),
                             dest,      S("printer"),
                             S("256"),  SecretOf(typed),
                             -4,        false,
                             true,      60000};
            ASSERT_TRUE(engine->ConvertFile(job)) << report.errors.join(u'\n').toStdString();
            const QString pdf = dest + S("/eins.pdf");
            // The PDF's password is the prepared (composed) one, whichever
            // way it was typed. qpdf itself does not prepare what it is given.
            const ProgramRun run =
                runProgram(S("qpdf"), {S("--password-mode=bytes"), S("--password=") + composed,
                                       S("--show-encryption"), pdf});
            EXPECT_TRUE(run.out.contains("R = 6")) << run.out.constData();
            EXPECT_TRUE(run.out.contains("Supplied password is owner password"))
                << run.out.constData();
            EXPECT_EQ(
                runProgram(S("qpdf"), {S("--password=") + composed, S("--check"), pdf}).exitCode,
                0);
            EXPECT_NE(runProgram(S("qpdf"), {S("--password=Madchen"), S("--check"), pdf}).exitCode,
                      0);
        }
    }
}

} // namespace

namespace {

// Readers take the first 127 bytes of an AES-256 password: a longer one,
// typed whole, opens the PDF in qpdf and MuPDF. (pdfinfo passes at most 32
// bytes of a password, and poppler 22.12 itself breaks on longer ones.)
TEST_F(PdfPasswords, Aes256PasswordLongerThan127BytesOpensThePdf) {
    const QString typed = S("Lang und länger ").repeated(12);
    ASSERT_GT(typed.toUtf8().size(), 200);
    for (const TGsEngineKind kind : {TGsEngineKind::Process, TGsEngineKind::Resident}) {
        SCOPED_TRACE(kind == TGsEngineKind::Process ? "process" : "resident");
        const QString dest = Dir.filePath(S("lang-%1").arg(int(kind)));
        ASSERT_TRUE(QDir().mkpath(dest));
        RecordingReport report;
        const std::unique_ptr<TGsEngine> engine = MakeGsEngine(kind, report);
        const TGsJob job{S("/usr"), Src + S("/eins.ps"),
                         dest,      S("printer"),
                         S("256"),  SecretOf(typed),
                         -4,        false,
                         true,      60000};
        ASSERT_TRUE(engine->ConvertFile(job)) << report.errors.join(u'\n').toStdString();
        const QString pdf = dest + S("/eins.pdf");
        EXPECT_EQ(runProgram(S("qpdf"), {S("--password=") + typed, S("--check"), pdf}).exitCode, 0);
        EXPECT_EQ(runProgram(S("mutool"), {S("info"), S("-p"), typed, pdf}).exitCode, 0);
        EXPECT_NE(runProgram(S("mutool"), {S("info"), S("-p"), typed.left(100), pdf}).exitCode, 0);
    }
}

} // namespace
