// libqpdf's side of PdfCrypt.h: the check every PDF passes and the AES-256
// encryption, offered as TQpdfFunctions (see QpdfModule.h).
#include "conversion/qpdf/QpdfModule.h"

#include "conversion/PdfDocEncoding.h"
#include "conversion/SecretWipe.h"
#include "conversion/qpdf/PdfACheck.h"
#include "conversion/qpdf/Saslprep.h"

#include <qpdf/Buffer.hh>
#include <qpdf/BufferInputSource.hh>
#include <qpdf/Pipeline.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFExc.hh>
#include <qpdf/QPDFWriter.hh>
#include <qpdf/QUtil.hh>

#include <algorithm>
#include <climits>
#include <memory>
#include <string>

#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Zeros a std::string's characters before it goes (see SecretWipe.h).
// Readers prepare an AES-256 password with SASLprep, so it is prepared here too.
const QString SaslPrepError = QStringLiteral(
    "Das Kennwort enthält Zeichen, die für 256 Bit (AES) nicht erlaubt sind.");

struct TSecretText {
    std::string Text;
    TSecretText() = default;
    explicit TSecretText(const QString& From) {
        QByteArray Bytes = From.toUtf8();
        Text.assign(Bytes.constData(), size_t(Bytes.size()));
        WipeBytes(Bytes);
    }
    ~TSecretText() {
        if (!Text.empty())
            explicit_bzero(Text.data(), Text.size());
    }
    TSecretText(const TSecretText&) = delete;
    TSecretText& operator=(const TSecretText&) = delete;
};

// The hex form of the file key, which opens a PDF as a password would, made
// in a string reserved first: one that grows leaves copies of its start in
// memory it gives back unwiped.
void keyAsHex(const std::string& Key, TSecretText& Hex) {
    static constexpr char Digits[] = "0123456789abcdef";
    explicit_bzero(Hex.Text.data(), Hex.Text.size());
    Hex.Text.clear();
    Hex.Text.reserve(2 * Key.size());
    for (const char C : Key) {
        Hex.Text += Digits[(static_cast<unsigned char>(C) >> 4) & 15];
        Hex.Text += Digits[static_cast<unsigned char>(C) & 15];
    }
}

// The whole file of Fd, from its start, in a buffer libqpdf can own. Read
// from a file, libqpdf seeks before every small piece it reads (the lines of
// the cross-reference table, each object), which costs a typical PDF a few
// thousand system calls, more than parsing it; one read of the file is a
// small part of that.
std::unique_ptr<Buffer> readWhole(int Fd) {
    struct stat St{};
    if (::fstat(Fd, &St) != 0)
        throw std::runtime_error(strerror(errno));
    std::string Bytes(size_t(St.st_size > 0 ? St.st_size : 0) + 1, '\0');
    size_t Size = 0;
    for (;;) {
        if (Size == Bytes.size())
            Bytes.resize(2 * Bytes.size());
        const ssize_t Got = ::pread(Fd, Bytes.data() + Size, Bytes.size() - Size, off_t(Size));
        if (Got < 0 && errno == EINTR)
            continue;
        if (Got < 0)
            throw std::runtime_error(strerror(errno));
        if (Got == 0)
            break;
        Size += size_t(Got);
    }
    auto Whole = std::make_unique<Buffer>(Size);
    if (Size > 0)
        memcpy(Whole->getBuffer(), Bytes.data(), Size);
    return Whole;
}

// Opens the PDF of Fd in Pdf; throws what libqpdf throws.
void openPdf(QPDF& Pdf, int Fd, const char* Password) {
    auto Source = std::make_shared<BufferInputSource>("PDF", readWhole(Fd).release(), true);
    Pdf.setSuppressWarnings(true);
    Pdf.processInputSource(Source, Password);
}

// What QPDFWriter writes, collected in one string reserved for about the
// size of the plain PDF, so that it goes into the file with one write and is
// not copied on the way.
class TCollected : public Pipeline {
public:
    explicit TCollected(size_t Expected) : Pipeline("PDF", nullptr) {
        Bytes.reserve(Expected + Expected / 8 + 4096);
    }
    void write(unsigned char const* Data, size_t Length) override {
        Bytes.append(reinterpret_cast<const char*>(Data), Length);
    }
    void finish() override {}
    std::string Bytes;
};

// Makes Fd hold exactly Bytes: written from its start over what it held,
// the rest cut off.
void writeWhole(int Fd, const std::string& Bytes) {
    for (size_t Done = 0; Done < Bytes.size();) {
        const ssize_t Put = ::pwrite(Fd, Bytes.data() + Done, Bytes.size() - Done, off_t(Done));
        if (Put < 0 && errno == EINTR)
            continue;
        if (Put <= 0)
            throw std::runtime_error(strerror(Put < 0 ? errno : EIO));
        Done += size_t(Put);
    }
    if (::ftruncate(Fd, off_t(Bytes.size())) != 0)
        throw std::runtime_error(strerror(errno));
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

// The file key and password entries for Expect's passwords and permissions.
// Deriving them costs as much as a third of a typical file's conversion, and
// revision 6 derives them from random salts and a random key, not from the
// document: the PDFs that one engine (one thread) writes for the same
// passwords and permission value share them, each with an /ID of its own.
// Whoever can open one of them has the passwords that open the others.
// The copy is wiped when other passwords come and when the thread ends.
struct TDerived {
    TSecretText Owner, User;
    qint32 P = 0;
    struct TEntries {
        std::string Key; // secret
        std::string O, U, OE, UE;
        ~TEntries() { explicit_bzero(Key.data(), Key.size()); }
    } Entries;
    std::string Perms;
    std::unique_ptr<QPDF> Source; // opened from them (see openedSource)
};
thread_local TDerived t_derived;

std::string derivedEntries(const TPdfExpectation& Expect, const char* User, const char* Owner,
                           TAesWritten& Written) {
    TDerived& D = t_derived;
    if (D.Entries.Key.empty() || D.Owner.Text != Owner || D.User.Text != User || D.P != Expect.P) {
        explicit_bzero(D.Entries.Key.data(), D.Entries.Key.size());
        explicit_bzero(D.Owner.Text.data(), D.Owner.Text.size());
        explicit_bzero(D.User.Text.data(), D.User.Text.size());
        D.Entries.Key.clear();
        D.Source.reset();
        // Without /ID: revision 6 does not use it.
        QPDF::compute_encryption_parameters_V5(User, Owner, 5, 6, 32, Expect.P, true, std::string(),
                                               D.Entries.Key, D.Entries.O, D.Entries.U,
                                               D.Entries.OE, D.Entries.UE, D.Perms);
        D.Owner.Text.assign(Owner);
        D.User.Text.assign(User);
        D.P = Expect.P;
    }
    explicit_bzero(Written.Key.data(), Written.Key.size());
    Written.Key = D.Entries.Key;
    Written.O = D.Entries.O;
    Written.U = D.Entries.U;
    Written.OE = D.Entries.OE;
    Written.UE = D.Entries.UE;
    Written.Perms = D.Perms;
    return D.Perms;
}

void forgetDerived() {
    TDerived& D = t_derived;
    D.Source.reset();
    for (std::string* Secret : {&D.Entries.Key, &D.Owner.Text, &D.User.Text}) {
        explicit_bzero(Secret->data(), Secret->size());
        Secret->clear();
    }
}

// A PDF with no content whose security handler carries the encryption to
// write: libqpdf copies encryption only from an opened PDF, and only this way
// takes a permission value as it is (its own switches cannot leave bit 12
// set while bit 3 is clear, as "kein Drucken" does on the RC4 way).
QByteArray encryptionSource(const TPdfExpectation& Expect, const char* User, const char* Owner,
                            TAesWritten& Written) {
    unsigned char Id[16];
    QUtil::initializeWithRandomBytes(Id, sizeof Id);
    const std::string Id1(reinterpret_cast<const char*>(Id), sizeof Id);
    const std::string Perms = derivedEntries(Expect, User, Owner, Written);
    const std::string& O = Written.O;
    const std::string& U = Written.U;
    const std::string& OE = Written.OE;
    const std::string& UE = Written.UE;
    const QList<QByteArray> Objects{
        "<< /Type /Catalog /Pages 2 0 R >>", "<< /Type /Pages /Kids [] /Count 0 >>",
        QStringLiteral("<< /Filter /Standard /V 5 /R 6 /Length 256 /P %1 /EncryptMetadata true "
                       "/CF << /StdCF << /AuthEvent /DocOpen /CFM /AESV3 /Length 32 >> >> "
                       "/StmF /StdCF /StrF /StdCF /O <%2> /U <%3> /OE <%4> /UE <%5> /Perms <%6> >>")
            .arg(Expect.P)
            .arg(hex(O), hex(U), hex(OE), hex(UE), hex(Perms))
            .toLatin1()};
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
    const QByteArray IdHex = hex(Id1).toLatin1();
    Pdf += "trailer\n<< /Size " + QByteArray::number(Objects.size() + 1) +
           " /Root 1 0 R /Encrypt 3 0 R /ID [<" + IdHex + "> <" + IdHex + ">] >>\nstartxref\n" +
           QByteArray::number(XRef) + "\n%%EOF\n";
    return Pdf;
}

// The encryption source for Expect's passwords, opened, with a new random
// /ID: QPDFWriter gives the PDF it writes the first word of the source's
// /ID. Opening it costs a tenth of encrypting a typical file, so the opened
// source is kept with the derived key and only its /ID changes.
QPDF& openedSource(const TPdfExpectation& Expect, const char* User, const char* Owner,
                   TAesWritten& Written) {
    TDerived& D = t_derived;
    derivedEntries(Expect, User, Owner, Written);
    if (!D.Source) {
        const QByteArray SourceText = encryptionSource(Expect, User, Owner, Written);
        // Opened with the key just made, which spares deriving it again.
        TSecretText HexKey;
        keyAsHex(Written.Key, HexKey);
        auto Source = std::make_unique<QPDF>();
        Source->setSuppressWarnings(true);
        Source->setPasswordIsHexKey(true);
        Source->processMemoryFile("Verschlüsselung", SourceText.constData(),
                                  size_t(SourceText.size()), HexKey.Text.c_str());
        D.Source = std::move(Source);
    }
    unsigned char Id[16];
    QUtil::initializeWithRandomBytes(Id, sizeof Id);
    const QPDFObjectHandle Id1 =
        QPDFObjectHandle::newString(std::string(reinterpret_cast<const char*>(Id), sizeof Id));
    D.Source->getTrailer().replaceKey("/ID", QPDFObjectHandle::newArray({Id1, Id1}));
    return *D.Source;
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

// The pages the page tree counts, when it counts one and leads to one; 0
// otherwise. Walking the first branch only costs a fraction of reading every
// page object (getAllPages), which would take a fifth of the whole check for
// a typical file.
int pageCount(QPDF& Pdf) {
    QPDFObjectHandle Node = Pdf.getRoot().getKey("/Pages");
    QPDFObjectHandle Count = Node.getKey("/Count");
    if (!Count.isInteger() || Count.getIntValue() < 1)
        return 0;
    for (int Depth = 0; Depth < 64 && Node.isDictionary(); ++Depth) {
        if (Node.getKey("/Type").isNameAndEquals("/Page"))
            return int(std::min<long long>(Count.getIntValue(), INT_MAX));
        QPDFObjectHandle Kids = Node.getKey("/Kids");
        if (!Kids.isArray() || Kids.getArrayNItems() < 1)
            return 0;
        Node = Kids.getArrayItem(0);
    }
    return 0;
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

// Empty when the password entries are those Written holds.
QString entriesMismatch(QPDF& Pdf, const TAesWritten& Written) {
    QPDFObjectHandle Encrypt = Pdf.getTrailer().getKey("/Encrypt");
    const std::pair<const char*, const std::string*> Entries[] = {
        {"/O", &Written.O},   {"/U", &Written.U},         {"/OE", &Written.OE},
        {"/UE", &Written.UE}, {"/Perms", &Written.Perms}};
    for (const auto& [Key, Value] : Entries) {
        QPDFObjectHandle Entry = Encrypt.getKey(Key);
        if (!Entry.isString() || Entry.getStringValue() != *Value)
            return QStringLiteral(
                "Die Passworteinträge der PDF-Datei sind nicht die geschriebenen!");
    }
    return QString();
}

QString checkPdf(int Fd, const TPdfExpectation& Expect, const TAesWritten* Written, int& Pages) {
    const bool Secured = Expect.Cipher != TPdfExpectation::TCipher::None;
    const bool ByKey = Written && Expect.Cipher == TPdfExpectation::TCipher::Aes256;
    TSecretText Password(ByKey ? QString() : Expect.Password);
    if (ByKey)
        keyAsHex(Written->Key, Password);
    else if (Expect.Cipher == TPdfExpectation::TCipher::Aes256) {
        explicit_bzero(Password.Text.data(), Password.Text.size());
        Password.Text.clear();
        if (!SaslPrep(Expect.Password, Password.Text))
            return SaslPrepError;
    } else if (Expect.Cipher == TPdfExpectation::TCipher::Rc4) {
        // Ghostscript got the RC4 password in PDFDocEncoding, as readers type it.
        explicit_bzero(Password.Text.data(), Password.Text.size());
        std::optional<QByteArray> Bytes = EncodePdfDoc(Expect.Password);
        if (!Bytes)
            return Rc4PasswordError(Expect.Password);
        Password.Text.assign(Bytes->constData(), size_t(Bytes->size()));
        WipeBytes(*Bytes);
    }
    QPDF Pdf;
    try {
        Pdf.setPasswordIsHexKey(ByKey);
        openPdf(Pdf, Fd, Secured ? Password.Text.c_str() : nullptr);
    } catch (const std::exception& E) {
        if (isPasswordError(E))
            return QStringLiteral("Das Passwort öffnet die PDF-Datei nicht!");
        return QStringLiteral("Die PDF-Datei ist nicht lesbar: %1").arg(reasonOf(E));
    }
    Pages = pageCount(Pdf);
    const bool Paged = Pages > 0;
    if (Pdf.anyWarnings()) {
        const std::vector<QPDFExc> Warnings = Pdf.getWarnings();
        return QStringLiteral("Die PDF-Datei ist beschädigt: %1")
            .arg(QString::fromStdString(Warnings.front().getMessageDetail()));
    }
    if (!Paged)
        return QStringLiteral("Die PDF-Datei hat keine Seite!");
    QString Mismatch = encryptionMismatch(Pdf, Expect);
    if (Mismatch.isEmpty() && Expect.PdfA)
        Mismatch = PdfAMismatch(Pdf);
    if (!Mismatch.isEmpty() || !Secured)
        return Mismatch;
    if (ByKey)
        return entriesMismatch(Pdf, *Written);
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

bool encryptAes256(int PlainFd, int OutFd, const TPdfExpectation& Expect, TAesWritten& Written,
                   QString& Error) {
    if (Expect.Password.contains(QChar(0)) || !Expect.Password.isValidUtf16()) {
        Error = QStringLiteral("Das Passwort darf kein Nullzeichen und keine ungültigen "
                               "Unicode-Zeichen enthalten.");
        return false;
    }
    TSecretText Owner;
    if (!SaslPrep(Expect.Password, Owner.Text)) {
        Error = SaslPrepError;
        return false;
    }
    const char* User = Expect.UserPassword ? Owner.Text.c_str() : "";
    try {
        QPDF Plain;
        openPdf(Plain, PlainFd, nullptr);
        if (Plain.isEncrypted()) {
            Error = QStringLiteral("Ghostscript hat die PDF-Datei schon verschlüsselt!");
            return false;
        }
        QPDF& Source = openedSource(Expect, User, Owner.Text.c_str(), Written);
        struct stat St{};
        TCollected Encrypted(::fstat(PlainFd, &St) == 0 ? size_t(St.st_size) : 0);
        QPDFWriter Writer(Plain);
        Writer.setOutputPipeline(&Encrypted);
        Writer.copyEncryptionParameters(Source);
        // The streams as Ghostscript wrote them, only encrypted: nothing is
        // decoded or compressed again.
        Writer.setDecodeLevel(qpdf_dl_none);
        Writer.setCompressStreams(false);
        Writer.write();
        writeWhole(OutFd, Encrypted.Bytes);
        return true;
    } catch (const std::exception& E) {
        Error =
            QStringLiteral("Fehler beim Verschlüsseln der PDF-Datei mit AES: %1").arg(reasonOf(E));
        return false;
    }
}

bool checkPdfFile(int Fd, const TPdfExpectation& Expect, QString& Error,
                  const TAesWritten* Written, int* Pages) {
    int Counted = 0;
    try {
        Error = checkPdf(Fd, Expect, Written, Counted);
    } catch (const std::exception& E) {
        Error = QStringLiteral("Die PDF-Datei ist nicht lesbar: %1").arg(reasonOf(E));
    }
    if (Pages)
        *Pages = Error.isEmpty() ? Counted : 0;
    return Error.isEmpty();
}

} // namespace

const TQpdfFunctions* VelmoraQpdfFunctions() {
    static constexpr TQpdfFunctions Functions{VELMORA_QPDF_VERSION, &checkPdfFile, &encryptAes256,
                                              &forgetDerived};
    return &Functions;
}
