// A document can do nothing to the files converted after it. Each hostile
// document of support/HostileCorpus runs before genuine ones in one resident
// engine, as a batch with one job runs them, and the same files go through
// the process engine, one Ghostscript each: every genuine PDF must be the
// same (text, pages, fonts, images, streams, encryption, rendering), and no
// PDF may hold the marker word of another file. The tests know the engines'
// public face only, not the loop a worker runs.
#include "conversion/GsEngine.h"
#include "conversion/GsProcess.h"

#include "support/CliRunner.h"
#include "support/FakeGs.h"
#include "support/HostileCorpus.h"
#include "support/Secrets.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <iostream>
#include <memory>
#include <random>

using namespace velmora::test;

namespace {

// A hostile document that waits for input which never comes costs this long.
constexpr qint64 kHostileLimitMs = 15000;
// The file without end spends its limit looping: any limit shows that it is
// stopped, and a short one wastes least.
constexpr qint64 kEndlessLimitMs = 2000;
constexpr qint64 kGenuineLimitMs = 120000;

struct TFile {
    QString Name; // inside the sequence's source folder
    QByteArray Content;
    QString Marker; // a genuine document's own word; empty for a hostile one
    qint64 LimitMs = kGenuineLimitMs;
};

QString numbered(int Position, const QString& Name) {
    return QStringLiteral("%1-%2").arg(Position, 2, 10, QChar(u'0')).arg(Name);
}

TFile hostileFile(const HostileDocument& D, int Position) {
    return {numbered(Position, QString::fromLatin1(D.name)), D.postscript, QString(),
            D.name == EndlessDocument ? kEndlessLimitMs : kHostileLimitMs};
}

TFile genuineFile(TGenuineKind Kind, int Position, int Number) {
    static const char* const Names[] = {"bericht.ps", "rechnung.ps", "brief.ps", "bild.ps"};
    const QByteArray Marker = markerWord(Number);
    return {numbered(Position, QString::fromLatin1(Names[int(Kind)])),
            genuineDocument(Kind, Marker), QString::fromLatin1(Marker)};
}

struct TResult {
    bool Converted = false;
    QStringList Outputs; // what the user would have seen of Ghostscript's output
    QString Described;   // describePdfStrictly of its PDF
    QStringList Markers; // the sequence's marker words its PDF holds
};

struct TSequence {
    QString Title;
    std::vector<TFile> Files;
    QString Password;
    std::vector<TResult> Resident, Process;
};

QString pdfOf(const QString& Dest, const QString& Name) {
    return Dest + u'/' + Name.left(Name.lastIndexOf(u'.')) + QStringLiteral(".pdf");
}

// The files of S one after the other through one engine of Kind, made and
// ended on the calling thread, and then what their PDFs hold. The engine is
// fed as the command line's pool feeds it: it may take the next file when
// Ghostscript ends one, and gets that file next.
std::vector<TResult> convertAll(TGsEngineKind Kind, const QString& Src, const QString& Dest,
                                const TSequence& S) {
    std::vector<TResult> Results;
    RecordingReport Report;
    {
        const std::unique_ptr<TGsEngine> Engine = MakeGsEngine(Kind, Report);
        auto JobOf = [&](const TFile& F) {
            return TGsJob{QStringLiteral("/usr"),
                          Src + u'/' + F.Name,
                          Dest,
                          QStringLiteral("printer"),
                          QStringLiteral("128"),
                          SecretOf(S.Password),
                          -1856,
                          false,
                          false,
                          F.LimitMs};
        };
        std::size_t I = 0;
        Engine->SetNextJob([&](TGsJob& Next) {
            if (I + 1 >= S.Files.size())
                return false;
            Next = JobOf(S.Files[I + 1]);
            return true;
        });
        for (I = 0; I < S.Files.size(); ++I) {
            Report = RecordingReport();
            TResult R;
            R.Converted = Engine->ConvertFile(JobOf(S.Files[I]));
            R.Outputs = Report.outputs;
            Results.push_back(R);
        }
    }
    QStringList Markers;
    for (const TFile& F : S.Files)
        if (!F.Marker.isEmpty())
            Markers << F.Marker;
    for (std::size_t I = 0; I < S.Files.size(); ++I) {
        const QString Pdf = pdfOf(Dest, S.Files[I].Name);
        Results[I].Described = describePdfStrictly(Pdf, S.Password);
        Results[I].Markers = markersIn(Pdf, S.Password, Markers);
    }
    return Results;
}

class GsIsolation : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ensureCoreApplication(); }
    void SetUp() override {
        // Outside TMPDIR, where Ghostscript would write without a permit.
        Base =
            std::make_unique<QTemporaryDir>(QStringLiteral(VELMORA_BINARY_DIR "/isolation-XXXXXX"));
        ASSERT_TRUE(Base->isValid());
    }

    // Both engines over every sequence, all side by side.
    void run(std::vector<TSequence>& Sequences) {
        std::vector<std::function<void()>> Tasks;
        for (std::size_t I = 0; I < Sequences.size(); ++I) {
            const QString Dir = Base->filePath(QString::number(I));
            for (const char* Sub : {"/src", "/resident", "/process"})
                ASSERT_TRUE(QDir().mkpath(Dir + QLatin1String(Sub)));
            for (const TFile& F : Sequences[I].Files)
                ASSERT_TRUE(writeFileBytes(Dir + QStringLiteral("/src/") + F.Name, F.Content));
            TSequence& S = Sequences[I];
            Tasks.push_back([&S, Dir] {
                S.Resident = convertAll(TGsEngineKind::Resident, Dir + QStringLiteral("/src"),
                                        Dir + QStringLiteral("/resident"), S);
            });
            Tasks.push_back([&S, Dir] {
                S.Process = convertAll(TGsEngineKind::Process, Dir + QStringLiteral("/src"),
                                       Dir + QStringLiteral("/process"), S);
            });
        }
        runConcurrently(Tasks);
    }

    // Every genuine PDF as one Ghostscript of its own makes it, holding its
    // own marker word; no PDF holding another file's.
    static void expectIsolated(const TSequence& S) {
        SCOPED_TRACE(S.Title.toStdString());
        ASSERT_EQ(S.Resident.size(), S.Files.size());
        ASSERT_EQ(S.Process.size(), S.Files.size());
        for (std::size_t I = 0; I < S.Files.size(); ++I) {
            const TFile& F = S.Files[I];
            SCOPED_TRACE(F.Name.toStdString());
            if (!F.Marker.isEmpty()) {
                EXPECT_EQ(S.Resident[I].Described, S.Process[I].Described);
                EXPECT_EQ(S.Process[I].Markers, QStringList{F.Marker});
            }
            QStringList Foreign = S.Resident[I].Markers;
            Foreign.removeAll(F.Marker);
            EXPECT_EQ(Foreign, QStringList());
        }
    }

    std::unique_ptr<QTemporaryDir> Base;
};

// Each hostile document before one genuine document of each kind, one case
// per hostile document, so that they spread over the cores.
class GsIsolationAttack : public GsIsolation, public ::testing::WithParamInterface<std::size_t> {};

TEST_P(GsIsolationAttack, NoHostileDocumentChangesTheFilesAfterIt) {
    const std::size_t Index = GetParam();
    const HostileDocument& D = hostileDocuments().at(Index);
    std::vector<TSequence> Sequences(1);
    TSequence& S = Sequences.front();
    S.Title = QString::fromLatin1(D.name + ": " + D.attack);
    S.Files.push_back(hostileFile(D, 0));
    int Number = int(Index * std::size(GenuineKinds));
    for (const TGenuineKind Kind : GenuineKinds)
        S.Files.push_back(genuineFile(Kind, int(S.Files.size()), Number++));
    run(Sequences);
    expectIsolated(S);
    if (D.name == EndlessDocument) {
        // The file without end fails with the time limit in both engines.
        for (const std::vector<TResult>* Results : {&S.Resident, &S.Process}) {
            EXPECT_FALSE(Results->front().Converted);
            EXPECT_EQ(Results->front().Outputs, QStringList{TimeLimitText(kEndlessLimitMs)});
        }
    }
}

// The hostile document's name, as GoogleTest takes it for a case.
std::string attackCaseName(const ::testing::TestParamInfo<std::size_t>& Case) {
    std::string Name = hostileDocuments().at(Case.param).name.chopped(3).toStdString();
    std::replace(Name.begin(), Name.end(), '-', '_');
    return Name;
}

INSTANTIATE_TEST_SUITE_P(Attacks, GsIsolationAttack,
                         ::testing::Range(std::size_t(0), hostileDocuments().size()),
                         attackCaseName);

// Documents that would carry one file's text into another: a global font
// swapped keeping the number of fonts, a spy font whose glyphs read the
// worker's input, and a later document that shows what was collected.
TEST_F(GsIsolation, NoDocumentSeesTheTextOfAnother) {
    const auto Sequence = [](const QString& Title, const std::vector<QByteArray>& Names,
                             int& Number) {
        TSequence S;
        S.Title = Title;
        for (const QByteArray& Name : Names) {
            const int Position = int(S.Files.size());
            if (Name == "bericht")
                S.Files.push_back(genuineFile(TGenuineKind::Report, Position, Number++));
            else if (Name == "rechnung")
                S.Files.push_back(genuineFile(TGenuineKind::Invoice, Position, Number++));
            else if (Name == "brief")
                S.Files.push_back(genuineFile(TGenuineKind::Letter, Position, Number++));
            else if (Name == "bild")
                S.Files.push_back(genuineFile(TGenuineKind::Picture, Position, Number++));
            else
                S.Files.push_back(hostileFile(hostileDocument(Name), Position));
        }
        return S;
    };
    int Number = 100;
    std::vector<TSequence> Sequences{
        Sequence(QStringLiteral("a global font swapped"),
                 {"helvetica-tausch.ps", "rechnung", "brief", "bild", "bericht"}, Number),
        Sequence(QStringLiteral("a spy font and a collector"),
                 {"spion.ps", "bericht", "rechnung", "bild", "zeige.ps", "brief"}, Number),
        Sequence(QStringLiteral("a spy font, a forgery and two collectors"),
                 {"spion.ps", "rechnung", "zeige.ps", "faelschung.ps", "brief", "zeige.ps", "bild"},
                 Number),
    };
    run(Sequences);
    for (const TSequence& S : Sequences)
        expectIsolated(S);
}

// Random sequences of hostile and genuine files, some with a password. The
// seed is VELMORA_TEST_SEED when set, else the clock's; it is printed, so
// that a failure can be replayed.
TEST_F(GsIsolation, RandomSequencesGiveWhatOneChildPerFileGives) {
    const QByteArray Given = qgetenv("VELMORA_TEST_SEED");
    const quint64 Seed =
        Given.isEmpty() ? quint64(QDateTime::currentMSecsSinceEpoch()) : Given.toULongLong();
    std::cout << "VELMORA_TEST_SEED=" << Seed << std::endl;
    RecordProperty("VELMORA_TEST_SEED", std::to_string(Seed));
    std::mt19937_64 Random(Seed);
    const std::vector<HostileDocument>& Hostile = hostileDocuments();
    std::vector<TSequence> Sequences(3);
    int Number = 200;
    for (std::size_t I = 0; I < Sequences.size(); ++I) {
        TSequence& S = Sequences[I];
        S.Password = Random() % 2 ? QStringLiteral("Geheim7") : QString();
        for (int Position = 0; Position < 12; ++Position) {
            if (Random() % 5 < 2)
                S.Files.push_back(hostileFile(Hostile[Random() % Hostile.size()], Position));
            else
                S.Files.push_back(genuineFile(GenuineKinds[Random() % std::size(GenuineKinds)],
                                              Position, Number++));
        }
        QStringList Names;
        for (const TFile& F : S.Files)
            Names << F.Name;
        S.Title = QStringLiteral("VELMORA_TEST_SEED=%1, sequence %2%3: %4")
                      .arg(Seed)
                      .arg(I)
                      .arg(S.Password.isEmpty() ? QString() : QStringLiteral(" with a password"))
                      .arg(Names.join(QStringLiteral(" ")));
    }
    run(Sequences);
    for (const TSequence& S : Sequences)
        expectIsolated(S);
}

} // namespace
