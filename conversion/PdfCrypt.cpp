#include "conversion/PdfCrypt.h"

#include "conversion/qpdf/QpdfModule.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <mutex>
#include <thread>

#include <dlfcn.h>
#include <string.h>

// Linked in where the program links velmora_qpdf (the tests, the
// benchmarks); the programs load the module instead.
extern "C" const TQpdfFunctions* VelmoraQpdfFunctions() __attribute__((weak));

namespace {

// libqpdf and the cryptography libraries it needs take as long to load as
// all the rest of velmora-cli (measured: --version 11.7 ms with them, 6.0 ms
// without), which a run of one file would pay on top of its Ghostscript; the
// window's start they delayed by 5-9 ms. So both programs have them in a
// module that they load in the background (PreloadPdfLibrary: velmora-cli
// beside its first Ghostscript, the window once it is shown) or when they
// first need it.
std::mutex g_loadMutex;
std::atomic<const TQpdfFunctions*> g_functions{nullptr};
bool g_tried = false;
QString g_loadError;

const TQpdfFunctions* fromModule(QString& Error) {
    const QString Path =
        PdfLibraryModule(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath());
    void* Module = ::dlopen(QFile::encodeName(Path).constData(), RTLD_NOW | RTLD_LOCAL);
    using TEntry = const TQpdfFunctions* (*)();
    const auto Entry =
        Module ? reinterpret_cast<TEntry>(::dlsym(Module, "VelmoraQpdfFunctions")) : nullptr;
    const TQpdfFunctions* Functions = Entry ? Entry() : nullptr;
    if (Functions && ::strcmp(Functions->Version, VELMORA_QPDF_VERSION) == 0)
        return Functions;
    Error = !Module ? QString::fromLocal8Bit(::dlerror())
                    : QStringLiteral("%1 gehört nicht zu dieser Version").arg(Path);
    return nullptr;
}

// The functions, loaded once; nullptr, with the reason in Error, when the
// module cannot be loaded.
const TQpdfFunctions* qpdf(QString* Error = nullptr) {
    if (const TQpdfFunctions* Functions = g_functions.load(std::memory_order_acquire))
        return Functions;
    std::lock_guard Lock(g_loadMutex);
    if (!g_tried) {
        g_tried = true;
        g_functions.store(VelmoraQpdfFunctions ? VelmoraQpdfFunctions() : fromModule(g_loadError),
                          std::memory_order_release);
    }
    const TQpdfFunctions* Functions = g_functions.load(std::memory_order_acquire);
    if (Error && !Functions)
        *Error =
            QStringLiteral("Die PDF-Bibliothek (libqpdf) ist nicht ladbar: %1").arg(g_loadError);
    return Functions;
}

// Loads the module in a thread of its own, which the program's end waits
// for, so that no thread is left inside the loader.
struct TPreload {
    std::mutex Lock;
    std::thread Thread;
    void Join() {
        const std::lock_guard Guard(Lock);
        if (Thread.joinable())
            Thread.join();
    }
    ~TPreload() { Join(); }
};

TPreload& preload() {
    static TPreload Preload;
    return Preload;
}

} // namespace

QString PdfLibraryModule(const QString& ProgramPath) {
    const QFileInfo Program(ProgramPath);
    return QDir::cleanPath(Program.absolutePath() + QStringLiteral("/" VELMORA_QPDF_LIBDIR "/") +
                           Program.fileName() + QStringLiteral("/velmora-qpdf.so"));
}

void PreloadPdfLibrary() {
    static std::once_flag Once;
    std::call_once(Once, [] {
        TPreload& Preload = preload();
        const std::lock_guard Guard(Preload.Lock);
        Preload.Thread = std::thread([] { qpdf(); });
    });
}

void FinishPdfLibraryPreload() {
    preload().Join();
}

void ForgetAes256Secrets() {
    // What was never loaded kept nothing.
    if (const TQpdfFunctions* Functions = g_functions.load(std::memory_order_acquire))
        Functions->Forget();
}

bool QpdfEncrypts(const TGsJob& Job) {
    return HasSecurity(Job);
}

QString SecurityPasswordError(const TGsJob& Job) {
    TPdfExpectation Expect;
    ExpectationFor(Job, Expect);
    if (Expect.Cipher == TPdfExpectation::TCipher::None)
        return QString();
    QString Error;
    const TQpdfFunctions* Functions = qpdf(&Error);
    return Functions ? Functions->PasswordError(Expect) : Error;
}

qint32 Aes256Permissions(qint32 P) {
    return P | 0x200;
}

void ExpectationFor(const TGsJob& Job, TPdfExpectation& Expect) {
    using TCipher = TPdfExpectation::TCipher;
    Expect.Password.reset();
    Expect.Cipher = TCipher::None;
    Expect.Revision = Expect.KeyBits = 0;
    Expect.P = 0;
    Expect.UserPassword = false;
    Expect.PdfA = Job.Options.PdfA;
    Expect.Linearize = Job.Options.Linearize;
    Expect.MemoryBudget = Job.MemoryBudget;
    if (!HasSecurity(Job))
        return;
    if (Job.KeyLength == QLatin1String(Aes256KeyLength)) {
        Expect.Cipher = TCipher::Aes256;
        Expect.Revision = 6;
        Expect.KeyBits = 256;
        Expect.P = Aes256Permissions(Job.Permissions);
    } else {
        // As the settings file's key length: anything but 40 is 128.
        Expect.Cipher = TCipher::Rc4;
        Expect.Revision = 3;
        Expect.KeyBits = Job.KeyLength == QLatin1String("40") ? 40 : 128;
        Expect.P = Job.Permissions;
    }
    Expect.UserPassword = Job.Encrypt;
    Expect.Password = Job.Password;
}

bool EncryptPdf(int PlainFd, int OutFd, const TPdfExpectation& Expect, TPdfKeys& Written,
                QString& Error, int ScratchFolder) {
    const TQpdfFunctions* Functions = qpdf(&Error);
    return Functions && Functions->Encrypt(PlainFd, OutFd, Expect, Written, Error, ScratchFolder);
}

bool JoinPdfPieces(TJoinFeed& Feed, int OutFd, std::function<void()>& Release, QString& Error) {
    const TQpdfFunctions* Functions = qpdf(&Error);
    return Functions && Functions->Join(Feed, OutFd, Release, Error);
}

bool CheckPdf(int Fd, const TPdfExpectation& Expect, QString& Error, const TPdfKeys* Written,
              int* Pages) {
    if (Pages)
        *Pages = 0;
    const TQpdfFunctions* Functions = qpdf(&Error);
    return Functions && Functions->Check(Fd, Expect, Error, Written, Pages);
}
