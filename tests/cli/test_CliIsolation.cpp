// One batch with four jobs through velmora-cli: every hostile document of
// support/HostileCorpus among genuine files, each followed in the list by
// three genuine ones, so that every worker gets hostile documents before
// genuine ones. The same batch with --engine process gives the PDFs the
// resident engine must give for the genuine files, without and with a
// password (--password-file); and no PDF holds another file's marker word.
#include "support/CliRunner.h"
#include "support/HostileCorpus.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <vector>

using namespace velmora::test;

namespace {

struct TBatchFile {
    QString Name;
    QString Marker; // empty for a hostile document
};

struct TBatch {
    QString Engine, Password, Dest;
    ProgramRun Run;
    std::vector<QString> Described; // per file of the batch
    std::vector<QStringList> Markers;
};

class CliIsolation : public ::testing::Test {
protected:
    void SetUp() override {
        ensureCoreApplication();
        // Outside TMPDIR, where Ghostscript would write without a permit.
        Base = std::make_unique<QTemporaryDir>(
            QStringLiteral(VELMORA_BINARY_DIR "/cli-isolation-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
        Src = Base->filePath(QStringLiteral("src"));
        ASSERT_TRUE(QDir().mkpath(Src));
        int Number = 0;
        QByteArray List;
        const auto Add = [&](const QString& Name, const QByteArray& Content,
                             const QString& Marker) {
            const QString File =
                QStringLiteral("%1-%2").arg(Files.size(), 2, 10, QChar(u'0')).arg(Name);
            ASSERT_TRUE(writeFileBytes(Src + u'/' + File, Content));
            Files.push_back({File, Marker});
            List += QFile::encodeName(Src + u'/' + File) + '\n';
        };
        for (const HostileDocument& D : hostileDocuments()) {
            Add(QString::fromLatin1(D.name), D.postscript, QString());
            for (int I = 0; I < 3; ++I) {
                const TGenuineKind Kind = GenuineKinds[Number % std::size(GenuineKinds)];
                const QByteArray Marker = markerWord(Number++);
                Add(QStringLiteral("echt.ps"), genuineDocument(Kind, Marker),
                    QString::fromLatin1(Marker));
            }
        }
        ListFile = Base->filePath(QStringLiteral("liste"));
        ASSERT_TRUE(writeFileBytes(ListFile, List));
    }

    // The batch through velmora-cli with Engine, and what its PDFs hold.
    // The file without end costs each batch its time limit, spent by a
    // Ghostscript that loops; the limit holds for every file of the batch,
    // and 4 seconds are still many times what any other file takes.
    void convert(TBatch& B) const {
        QStringList Args{QStringLiteral("-g"),
                         QStringLiteral("/usr"),
                         QStringLiteral("--files-from"),
                         ListFile,
                         QStringLiteral("-d"),
                         B.Dest,
                         QStringLiteral("--engine"),
                         B.Engine,
                         QStringLiteral("-j4"),
                         QStringLiteral("--timeout"),
                         QStringLiteral("4")};
        if (!B.Password.isEmpty()) {
            const QString PasswordFile = B.Dest + QStringLiteral(".passwort");
            writeFileBytes(PasswordFile, B.Password.toUtf8() + '\n');
            Args << QStringLiteral("--password-file") << PasswordFile;
        }
        B.Run = runProgram(cliProgram(), Args);
        QStringList Markers;
        for (const TBatchFile& F : Files)
            if (!F.Marker.isEmpty())
                Markers << F.Marker;
        // The PDFs are looked at side by side: the tools are programs of
        // their own, and a batch has some seventy PDFs.
        B.Described.resize(Files.size());
        B.Markers.resize(Files.size());
        std::vector<std::function<void()>> Looks;
        for (std::size_t I = 0; I < Files.size(); ++I)
            Looks.push_back([this, &B, &Markers, I] {
                const TBatchFile& F = Files[I];
                const QString Pdf = B.Dest + u'/' + F.Name.chopped(3) + QStringLiteral(".pdf");
                if (!F.Marker.isEmpty())
                    B.Described[I] = describePdfStrictly(Pdf, B.Password);
                B.Markers[I] = markersIn(Pdf, B.Password, Markers);
            });
        runConcurrently(Looks);
    }

    std::unique_ptr<QTemporaryDir> Base;
    QString Src, ListFile;
    std::vector<TBatchFile> Files;
};

// Without and with a password, each a case of its own (so that the two
// spread over the cores), in which both engines run side by side.
class CliIsolationPassword : public CliIsolation, public ::testing::WithParamInterface<bool> {};

TEST_P(CliIsolationPassword, AFourJobBatchGivesWhatOneChildPerFileGives) {
    const QString Password = GetParam() ? QStringLiteral("Geheim7") : QString();
    TBatch Process, Resident;
    for (TBatch* B : {&Process, &Resident}) {
        B->Engine = B == &Process ? QStringLiteral("process") : QStringLiteral("resident");
        B->Password = Password;
        B->Dest = Base->filePath(B->Engine + QLatin1String(Password.isEmpty() ? "" : "-passwort"));
        ASSERT_TRUE(QDir().mkpath(B->Dest));
    }
    runConcurrently(
        {[this, &Process] { convert(Process); }, [this, &Resident] { convert(Resident); }});

    // The file without end fails with both engines, unless a forged end
    // made a resident worker take it for done.
    EXPECT_EQ(Process.Run.exitCode, 1) << Process.Run.err.constData();
    EXPECT_EQ(Resident.Run.exitCode, Process.Run.exitCode) << Resident.Run.err.constData();
    for (std::size_t I = 0; I < Files.size(); ++I) {
        const TBatchFile& F = Files[I];
        SCOPED_TRACE(F.Name.toStdString());
        if (!F.Marker.isEmpty()) {
            EXPECT_EQ(Resident.Described[I], Process.Described[I]);
            EXPECT_EQ(Process.Markers[I], QStringList{F.Marker});
        }
        QStringList Foreign = Resident.Markers[I];
        Foreign.removeAll(F.Marker);
        EXPECT_EQ(Foreign, QStringList());
    }
}

INSTANTIATE_TEST_SUITE_P(Passwords, CliIsolationPassword, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& Case) {
                             return Case.param ? "WithPassword" : "WithoutPassword";
                         });

} // namespace
