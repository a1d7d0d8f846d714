// libqpdf's side of PdfCrypt.h: the check every PDF passes and the
// encryption of every protected PDF, offered as TQpdfFunctions (see
// QpdfModule.h).
#include "conversion/qpdf/QpdfModule.h"

#include "conversion/PdfDocEncoding.h"
#include "conversion/qpdf/PdfACheck.h"
#include "conversion/qpdf/PdfKeys.h"
#include "conversion/qpdf/PdfOutput.h"
#include "conversion/qpdf/PdfSource.h"
#include "conversion/qpdf/Saslprep.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <QScopeGuard>

#include <algorithm>
#include <climits>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Readers prepare an AES-256 password with SASLprep, so it is prepared here too.
const QString SaslPrepError =
    QStringLiteral("Das Kennwort enthält Zeichen, die für 256 Bit (AES) nicht erlaubt sind.");

// Expect's password; empty when it has none.
const TSecret& passwordOf(const TPdfExpectation& Expect) {
    static const TSecret None;
    return Expect.Password ? *Expect.Password : None;
}

// The hex form of the file key, which opens a PDF as a password would.
void keyAsHex(const std::string& Key, TSecret& Hex) {
    static constexpr char Digits[] = "0123456789abcdef";
    Hex.Clear();
    Hex.Reserve(2 * Key.size());
    for (const char C : Key) {
        Hex.Append(Digits[(static_cast<unsigned char>(C) >> 4) & 15]);
        Hex.Append(Digits[static_cast<unsigned char>(C) & 15]);
    }
}

// Opens the PDF of Fd in Pdf, read through a window of its bytes (see
// PdfSource.h); throws what libqpdf throws.
std::shared_ptr<TFileWindow> openPdf(QPDF& Pdf, int Fd, const char* Password) {
    auto Source = std::make_shared<TFileWindow>(Fd);
    Pdf.setSuppressWarnings(true);
    Pdf.processInputSource(Source, Password);
    return Source;
}

QString reasonOf(const std::exception& E) {
    if (const auto* Qpdf = dynamic_cast<const QPDFExc*>(&E))
        return QString::fromStdString(Qpdf->getMessageDetail());
    return QString::fromLocal8Bit(E.what());
}

bool isPasswordError(const std::exception& E) {
    const auto* Qpdf = dynamic_cast<const QPDFExc*>(&E);
    return Qpdf && Qpdf->getErrorCode() == qpdf_e_password;
}

QString hex(const std::string& Bytes) {
    return QString::fromStdString(QUtil::hex_encode(Bytes));
}

// The AES-256 password hashes of the latest passwords (see TAes256Hashes),
// shared by the engines of the program: one derivation serves every thread
// of a run (velmora-cli has an engine per job), and each PDF still gets a
// file key and /ID of its own. A few pairs are kept, for runs side by side,
// each until the last thread that used it forgets it.
struct TDerived {
    static constexpr size_t Kept = 4;
    struct TEntry {
        TAes256Hashes Hashes;
        std::set<std::thread::id> Users;
    };
    std::mutex Lock;
    std::list<TEntry> Entries; // the latest first
};
TDerived& derived() {
    static TDerived D;
    return D;
}

// The bytes the security handler takes for Expect's password (RC4:
// PDFDocEncoding; AES-256: SASLprep'd UTF-8) into Bytes; false with Error.
bool handlerPassword(const TPdfExpectation& Expect, TSecret& Bytes, QString& Error) {
    Bytes.Clear();
    const TSecret& Password = passwordOf(Expect);
    if (Expect.Cipher == TPdfExpectation::TCipher::Rc4) {
        std::optional<TSecret> Encoded = EncodePdfDoc(Password);
        if (!Encoded) {
            Error = Rc4PasswordError(Password);
            return false;
        }
        Bytes = std::move(*Encoded);
        return true;
    }
    if (Password.Contains('\0') || !Password.IsValidUtf8()) {
        Error = QStringLiteral("Das Passwort darf kein Nullzeichen und keine ungültigen "
                               "Unicode-Zeichen enthalten.");
        return false;
    }
    if (!SaslPrep(Password, Bytes)) {
        Error = SaslPrepError;
        return false;
    }
    return true;
}

// A PDF with no content whose security handler carries Keys: libqpdf's
// writer copies encryption only from an opened PDF, and only this way takes
// a permission value as it is (its own switches cannot leave bit 12 set
// while bit 3 is clear, as "kein Drucken" does) and RC4 with 40 bits in
// revision 3.
QByteArray encryptionSource(const TPdfExpectation& Expect, const TPdfKeys& Keys) {
    const bool Aes = Expect.Cipher == TPdfExpectation::TCipher::Aes256;
    const QString Encrypt =
        Aes ? QStringLiteral("<< /Filter /Standard /V 5 /R 6 /Length 256 /P %1 /EncryptMetadata "
                             "true /CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> "
                             ">> /StmF /StdCF /StrF /StdCF /O <%2> /U <%3> /OE <%4> /UE <%5> "
                             "/Perms <%6> >>")
                  .arg(Expect.P)
                  .arg(hex(Keys.O), hex(Keys.U), hex(Keys.OE), hex(Keys.UE), hex(Keys.Perms))
            : QStringLiteral("<< /Filter /Standard /V 2 /R 3 /Length %1 /P %2 /O <%3> /U <%4> >>")
                  .arg(Expect.KeyBits)
                  .arg(Expect.P)
                  .arg(hex(Keys.O), hex(Keys.U));
    const QList<QByteArray> Objects{"<< /Type /Catalog /Pages 2 0 R >>",
                                    "<< /Type /Pages /Kids [] /Count 0 >>", Encrypt.toLatin1()};
    QByteArray Pdf = "%PDF-1.7\n";
    QList<qsizetype> Offsets;
    for (qsizetype I = 0; I < Objects.size(); ++I) {
        Offsets << Pdf.size();
        Pdf += QByteArray::number(I + 1) + " 0 obj\n" + Objects[I] + "\nendobj\n";
    }
    const qsizetype XRef = Pdf.size();
    Pdf += "xref\n0 " + QByteArray::number(Objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype Offset : Offsets)
        Pdf += QByteArray::number(Offset).rightJustified(10, '0') + " 00000 n \n";
    const QByteArray Id = hex(Keys.Id1).toLatin1();
    Pdf += "trailer\n<< /Size " + QByteArray::number(Objects.size() + 1) +
           " /Root 1 0 R /Encrypt 3 0 R /ID [<" + Id + "> <" + Id + ">] >>\nstartxref\n" +
           QByteArray::number(XRef) + "\n%%EOF\n";
    return Pdf;
}

enum class TOpenAs { Owner, User, Key };

// Opens Text (an encryption source) with Password, taken as the owner's, the
// user's or the file key in hex; throws unless libqpdf takes it as such
// and gets Keys.Key from it without complaint.
std::unique_ptr<QPDF> openSource(const QByteArray& Text, const char* Password, TOpenAs As,
                                 const TPdfKeys& Keys) {
    auto Source = std::make_unique<QPDF>();
    Source->setSuppressWarnings(true);
    Source->setPasswordIsHexKey(As == TOpenAs::Key);
    Source->processMemoryFile("Verschlüsselung", Text.constData(), size_t(Text.size()), Password);
    const bool Matched = As == TOpenAs::Key     ? true
                         : As == TOpenAs::Owner ? Source->ownerPasswordMatched()
                                                : Source->userPasswordMatched();
    if (!Matched || Source->anyWarnings() || Source->getEncryptionKey() != Keys.Key)
        throw std::logic_error("die Schlüssel passen nicht zum Passwort");
    return Source;
}

// New hashes are checked once against libqpdf's own: a source with a file
// key made from them must open with each password and give that key.
void confirmHashes(const TPdfExpectation& Expect, const TAes256Hashes& Hashes, const TSecret& User,
                   const TSecret& Owner) {
    TPdfKeys Probe;
    Hashes.MakeKeys(Expect.P, Probe);
    const QByteArray Text = encryptionSource(Expect, Probe);
    openSource(Text, Owner.CStr(), TOpenAs::Owner, Probe);
    if (User.View() != Owner.View())
        openSource(Text, User.CStr(), TOpenAs::User, Probe);
}

// A fresh file key, /ID and password entries for this PDF.
void makeKeys(const TPdfExpectation& Expect, const TSecret& User, const TSecret& Owner,
              TPdfKeys& Keys) {
    if (Expect.Cipher == TPdfExpectation::TCipher::Rc4) {
        MakeRc4Keys(User, Owner, Expect.KeyBits / 8, Expect.P, Keys);
        return;
    }
    TDerived& D = derived();
    const std::lock_guard<std::mutex> Guard(D.Lock);
    auto Found = std::find_if(D.Entries.begin(), D.Entries.end(), [&](const TDerived::TEntry& E) {
        return E.Hashes.DerivedFor(User, Owner);
    });
    if (Found == D.Entries.end()) {
        if (D.Entries.size() == TDerived::Kept)
            D.Entries.pop_back();
        D.Entries.emplace_front();
        try {
            D.Entries.front().Hashes.Derive(User, Owner);
            confirmHashes(Expect, D.Entries.front().Hashes, User, Owner);
        } catch (...) {
            D.Entries.pop_front();
            throw;
        }
        Found = D.Entries.begin();
    }
    Found->Users.insert(std::this_thread::get_id());
    Found->Hashes.MakeKeys(Expect.P, Keys);
}

// The encryption source for Keys, opened. QPDFWriter takes the first word
// of its /ID, its entries, and for RC4 the user password (which libqpdf
// recovers when it opens the source with the owner password and checks
// against /U), for AES-256 its file key. An AES-256 source opens with its
// key, as deriving it from a password costs as much as the hashes.
std::unique_ptr<QPDF> openedSource(const TPdfExpectation& Expect, const TPdfKeys& Keys,
                                   const TSecret& Owner) {
    const QByteArray Text = encryptionSource(Expect, Keys);
    if (Expect.Cipher == TPdfExpectation::TCipher::Rc4)
        return openSource(Text, Owner.CStr(), TOpenAs::Owner, Keys);
    TSecret HexKey;
    keyAsHex(Keys.Key, HexKey);
    return openSource(Text, HexKey.CStr(), TOpenAs::Key, Keys);
}

QString cipherText(TPdfExpectation::TCipher Cipher, int Bits) {
    switch (Cipher) {
    case TPdfExpectation::TCipher::None:
        return QStringLiteral("unverschlüsselt");
    case TPdfExpectation::TCipher::Rc4:
        return QStringLiteral("RC4 mit %1 Bit").arg(Bits);
    case TPdfExpectation::TCipher::Aes256:
        return QStringLiteral("AES mit %1 Bit").arg(Bits);
    }
    return QString();
}

QString describeEncryption(TPdfExpectation::TCipher Cipher, int Bits, int R, qint32 P) {
    if (Cipher == TPdfExpectation::TCipher::None)
        return cipherText(Cipher, Bits);
    return cipherText(Cipher, Bits) + QStringLiteral(", Revision %1, Rechte (P) %2").arg(R).arg(P);
}

// Empty when the opened Pdf carries Expect's encryption; else what it carries.
QString encryptionMismatch(QPDF& Pdf, const TPdfExpectation& Expect) {
    int R = 0, P = 0, V = 0;
    QPDF::encryption_method_e Streams{}, Strings{}, Files{};
    using TCipher = TPdfExpectation::TCipher;
    TCipher Found = TCipher::None;
    int Bits = 0;
    if (Pdf.isEncrypted(R, P, V, Streams, Strings, Files)) {
        QPDFObjectHandle Length = Pdf.getTrailer().getKey("/Encrypt").getKey("/Length");
        Bits = Length.isInteger() ? int(Length.getIntValue()) : 40;
        // Below V 4 the standard security handler has RC4 only (and libqpdf
        // names no method for it); from V 4 on the crypt filters say.
        const bool Rc4 = V < 4 || (Streams == QPDF::e_rc4 && Strings == QPDF::e_rc4);
        const bool Aes = V == 5 && Streams == QPDF::e_aesv3 && Strings == QPDF::e_aesv3;
        Found = Aes ? TCipher::Aes256 : Rc4 ? TCipher::Rc4 : TCipher(-1);
    }
    const bool Same = Found == Expect.Cipher &&
                      (Found == TCipher::None ||
                       (R == Expect.Revision && Bits == Expect.KeyBits && P == Expect.P));
    if (Same)
        return QString();
    const QString Text =
        Found == TCipher(-1)
            ? QStringLiteral("ein anderes Verfahren, Revision %1, Rechte (P) %2").arg(R).arg(P)
            : describeEncryption(Found, Bits, R, P);
    return QStringLiteral("Die PDF-Datei ist nicht wie verlangt verschlüsselt (verlangt: %1; "
                          "vorgefunden: %2)!")
        .arg(describeEncryption(Expect.Cipher, Expect.KeyBits, Expect.Revision, Expect.P), Text);
}

// The pages of the page tree: its leaves, counted by walking the /Kids
// arrays without building page objects (getAllPages, which also copies
// inherited attributes into every page, would take a fifth of the check).
// What /Count claims is not taken: a one-page PDF may claim any number. A
// node met twice (a loop, or a page listed twice) and a tree deeper than
// any real one count as no page at all.
int pageCount(QPDF& Pdf) {
    constexpr int MaxDepth = 64;
    std::set<QPDFObjGen> Seen;
    std::vector<std::pair<QPDFObjectHandle, int>> Open{{Pdf.getRoot().getKey("/Pages"), 0}};
    long long Leaves = 0;
    while (!Open.empty()) {
        auto [Node, Depth] = Open.back();
        Open.pop_back();
        if (!Node.isDictionary() || Depth > MaxDepth ||
            (Node.isIndirect() && !Seen.insert(Node.getObjGen()).second))
            return 0;
        if (Node.getKey("/Type").isNameAndEquals("/Page")) {
            ++Leaves;
            continue;
        }
        QPDFObjectHandle Kids = Node.getKey("/Kids");
        if (!Kids.isArray())
            return 0;
        for (int I = Kids.getArrayNItems() - 1; I >= 0; --I)
            Open.emplace_back(Kids.getArrayItem(I), Depth + 1);
    }
    return int(std::min<long long>(Leaves, INT_MAX));
}

// Whether the empty user password opens the PDF of Fd.
bool opensWithoutPassword(int Fd) {
    QPDF Pdf;
    try {
        openPdf(Pdf, Fd, "");
        return Pdf.userPasswordMatched();
    } catch (const std::exception& E) {
        if (isPasswordError(E))
            return false;
        throw;
    }
}

// Empty when the password entries and the first word of /ID are those
// Written holds.
QString entriesMismatch(QPDF& Pdf, const TPdfKeys& Written, bool Aes) {
    QPDFObjectHandle Encrypt = Pdf.getTrailer().getKey("/Encrypt");
    QPDFObjectHandle Id = Pdf.getTrailer().getKey("/ID");
    const bool SameId = Id.isArray() && Id.getArrayNItems() == 2 && Id.getArrayItem(0).isString() &&
                        Id.getArrayItem(0).getStringValue() == Written.Id1;
    const std::pair<const char*, const std::string*> Entries[] = {{"/O", &Written.O},
                                                                  {"/U", &Written.U},
                                                                  {"/OE", &Written.OE},
                                                                  {"/UE", &Written.UE},
                                                                  {"/Perms", &Written.Perms}};
    bool Same = SameId;
    for (const auto& [Key, Value] : Entries) {
        QPDFObjectHandle Entry = Encrypt.getKey(Key);
        if (!Aes && Value->empty())
            Same = Same && Entry.isNull();
        else
            Same = Same && Entry.isString() && Entry.getStringValue() == *Value;
    }
    return Same
               ? QString()
               : QStringLiteral("Die Passworteinträge der PDF-Datei sind nicht die geschriebenen!");
}

QString checkPdf(int Fd, const TPdfExpectation& Expect, const TPdfKeys* Written, int& Pages) {
    const bool Secured = Expect.Cipher != TPdfExpectation::TCipher::None;
    const bool ByKey = Written && Secured;
    // The password as the handler takes it (the RC4 one in PDFDocEncoding,
    // as readers send it), or the file key in hex.
    TSecret Password;
    QString Refused;
    if (ByKey)
        keyAsHex(Written->Key, Password);
    else if (Secured && !handlerPassword(Expect, Password, Refused))
        return Refused;
    QPDF Pdf;
    std::shared_ptr<TFileWindow> Source;
    try {
        Pdf.setPasswordIsHexKey(ByKey);
        Source = openPdf(Pdf, Fd, Secured ? Password.CStr() : nullptr);
    } catch (const std::exception& E) {
        if (isPasswordError(E))
            return QStringLiteral("Das Passwort öffnet die PDF-Datei nicht!");
        return QStringLiteral("Die PDF-Datei ist nicht lesbar: %1").arg(reasonOf(E));
    }
    // PDF/A's fonts are looked for on every page.
    ForeseeMemory(Pdf, *Source, Expect.PdfA ? TPdfUse::Objects : TPdfUse::Check, 0,
                  Expect.MemoryBudget, TMemoryLimit::Check);
    Pages = pageCount(Pdf);
    const bool Paged = Pages > 0;
    if (Pdf.anyWarnings()) {
        const std::vector<QPDFExc> Warnings = Pdf.getWarnings();
        return QStringLiteral("Die PDF-Datei ist beschädigt: %1")
            .arg(QString::fromStdString(Warnings.front().getMessageDetail()));
    }
    if (!Paged)
        return QStringLiteral("Die PDF-Datei hat keine Seite!");
    if (Expect.ToEncrypt && Pdf.isEncrypted())
        return QStringLiteral("Ghostscript hat die PDF-Datei schon verschlüsselt!");
    QString Mismatch = encryptionMismatch(Pdf, Expect);
    if (Mismatch.isEmpty() && Expect.PdfA)
        Mismatch = PdfAMismatch(Pdf, Expect.MemoryBudget);
    if (Mismatch.isEmpty() && Expect.Linearize && !Pdf.isLinearized())
        Mismatch = QStringLiteral("Die PDF-Datei ist nicht für die schnelle Webanzeige optimiert!");
    if (!Mismatch.isEmpty() || !Secured)
        return Mismatch;
    if (ByKey)
        return entriesMismatch(Pdf, *Written, Expect.Cipher == TPdfExpectation::TCipher::Aes256);
    if (!Pdf.ownerPasswordMatched())
        return QStringLiteral("Das Passwort ist nicht das Besitzerpasswort der PDF-Datei!");
    // The password opens it as user password exactly when it is also that;
    // without one, the empty user password must open it.
    if (Expect.UserPassword && !Pdf.userPasswordMatched())
        return QStringLiteral("Die PDF-Datei lässt sich ohne Passwort öffnen!");
    if (!Expect.UserPassword && !opensWithoutPassword(Fd))
        return QStringLiteral("Die PDF-Datei lässt sich nur mit einem Passwort öffnen!");
    return QString();
}

void forgetDerived() {
    TDerived& D = derived();
    const std::lock_guard<std::mutex> Guard(D.Lock);
    D.Entries.remove_if([](TDerived::TEntry& E) {
        E.Users.erase(std::this_thread::get_id());
        return E.Users.empty();
    });
}

// Why Expect's password cannot protect a PDF with its cipher (German), or
// an empty text when it can.
QString passwordError(const TPdfExpectation& Expect) {
    TSecret Bytes;
    QString Error;
    handlerPassword(Expect, Bytes, Error);
    return Error;
}

// libqpdf's one pass over Ghostscript's PDF: encryption, linearization or
// both.
bool encryptPdf(int PlainFd, int OutFd, const TPdfExpectation& Expect, TPdfKeys& Written,
                QString& Error, int ScratchFolder) {
    const bool Secured = Expect.Cipher != TPdfExpectation::TCipher::None;
    TSecret Owner, User;
    if (Secured && !handlerPassword(Expect, Owner, Error))
        return false;
    if (Expect.UserPassword)
        User = Owner.Clone();
    const TMemoryLimit Limit = Secured ? TMemoryLimit::Encryption : TMemoryLimit::Linearization;
    try {
        QPDF Plain;
        const std::shared_ptr<TFileWindow> Source = openPdf(Plain, PlainFd, nullptr);
        if (Plain.isEncrypted()) {
            Error = QStringLiteral("Ghostscript hat die PDF-Datei schon verschlüsselt!");
            return false;
        }
        // A typical PDF is written in memory and with one write over the
        // plain one; one that would take more than an eighth of the budget
        // so goes through a file of its own.
        const qint64 Expected = qint64(Source->Size() + Source->Size() / 8 + 4096);
        const bool InMemory = Expect.MemoryBudget <= 0 || Expected <= Expect.MemoryBudget / 8;
        ForeseeMemory(Plain, *Source, TPdfUse::Written, InMemory ? Expected : 0,
                      Expect.MemoryBudget, Limit);
        std::unique_ptr<QPDF> KeySource;
        if (Secured) {
            makeKeys(Expect, User, Owner, Written);
            KeySource = openedSource(Expect, Written, Owner);
        }
        std::optional<TCollected> Collected;
        std::optional<TWrittenOut> Spooled;
        int Spool = -1;
        if (InMemory)
            Collected.emplace(size_t(Source->Size()));
        else
            Spooled.emplace(Spool = UnnamedFile(ScratchFolder));
        const auto closeSpool = qScopeGuard([&Spool] {
            if (Spool >= 0)
                ::close(Spool);
        });
        QPDFWriter Writer(Plain);
        Writer.setOutputPipeline(InMemory ? static_cast<Pipeline*>(&*Collected) : &*Spooled);
        if (KeySource)
            Writer.copyEncryptionParameters(*KeySource);
        // The streams as Ghostscript wrote them, only encrypted or
        // reordered: nothing is decoded or compressed again.
        Writer.setDecodeLevel(qpdf_dl_none);
        Writer.setCompressStreams(false);
        // Fast web view: the first page's objects first, with hint tables
        // (Ghostscript's own -dFastWebView writes hints that qpdf rejects).
        Writer.setLinearization(Expect.Linearize);
        Writer.write();
        if (InMemory) {
            WriteWhole(OutFd, Collected->Bytes);
        } else {
            const off_t Size = ::lseek(Spool, 0, SEEK_CUR);
            if (Size < 0)
                throw std::runtime_error(strerror(errno));
            CopyWhole(Spool, OutFd, Size);
        }
        return true;
    } catch (const TOverBudget& E) {
        Error = MemoryLimitText(E.What, Expect.MemoryBudget);
        return false;
    } catch (const std::exception& E) {
        Error = (Secured ? QStringLiteral("Fehler beim Verschlüsseln der PDF-Datei: %1")
                         : QStringLiteral("Fehler beim Optimieren der PDF-Datei für die schnelle "
                                          "Webanzeige: %1"))
                    .arg(reasonOf(E));
        return false;
    }
}

bool checkPdfFile(int Fd, const TPdfExpectation& Expect, QString& Error, const TPdfKeys* Written,
                  int* Pages) {
    int Counted = 0;
    try {
        Error = checkPdf(Fd, Expect, Written, Counted);
    } catch (const TOverBudget& E) {
        Error = MemoryLimitText(E.What, Expect.MemoryBudget);
    } catch (const std::exception& E) {
        Error = QStringLiteral("Die PDF-Datei ist nicht lesbar: %1").arg(reasonOf(E));
    }
    if (Pages)
        *Pages = Error.isEmpty() ? Counted : 0;
    return Error.isEmpty();
}

} // namespace

const TQpdfFunctions* VelmoraQpdfFunctions() {
    static constexpr TQpdfFunctions Functions{VELMORA_QPDF_VERSION, &checkPdfFile,
                                              &encryptPdf,          &passwordError,
                                              &forgetDerived,       &QpdfJoinPieces};
    return &Functions;
}
