// The Velmora queue in a cupsd of the test's own: what any program prints
// ends as a PDF in the printing user's folder, made as that user with the
// user's settings; what must not print (another user's name, a system
// account, a folder that is another user's, a broken document) is cancelled
// with a message, and the queue goes on.
//
// The jobs are converted as their users, so the tests run as root with two
// ordinary test users whose homes lie in the case's folder; elsewhere, and
// where cupsd is not installed, they are skipped with the reason.
#include "settings/SettingsSchema.h"
#include "support/OtherUsers.h"
#include "support/PrivateCups.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include <sys/stat.h>
#include <unistd.h>

using namespace velmora::test;

// Texts in failure messages as text, not as arrays of UTF-16 units.
void PrintTo(const QString& Text, std::ostream* Out) {
    *Out << '"' << Text.toStdString() << '"';
}

namespace {

const QString kQueue = QStringLiteral("Velmora");
const QString kPpd = QStringLiteral(VELMORA_SOURCE_DIR "/packaging/velmora.ppd");
const QString kBackend = QStringLiteral(VELMORA_BIN_DIR "/velmora-backend");

// A page of PostScript that shows Text, in a font pdftotext reads back.
QByteArray psPage(const QByteArray& Text) {
    return "%!PS-Adobe-3.0\n%%Pages: 1\n%%EndComments\n%%Page: 1 1\n"
           "/Helvetica findfont 24 scalefont setfont 72 700 moveto (" +
           Text + ") show showpage\n%%EOF\n";
}

ProgramRun tool(const QString& program, const QStringList& args) {
    return runProgram({}, program, args, QProcessEnvironment::systemEnvironment());
}

int pageCount(const QString& pdf) {
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)"), QRegularExpression::MultilineOption)
            .match(QString::fromUtf8(tool(QStringLiteral("pdfinfo"), {pdf}).out));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

QString pdfText(const QString& pdf, const QStringList& extra = {}) {
    return QString::fromUtf8(
               tool(QStringLiteral("pdftotext"), extra + QStringList{pdf, QStringLiteral("-")}).out)
        .simplified();
}

QString encryption(const QString& pdf, const QString& password = {}) {
    QStringList args{QStringLiteral("--show-encryption")};
    if (!password.isEmpty())
        args << QStringLiteral("--password=") + password;
    return QString::fromUtf8(tool(QStringLiteral("qpdf"), args << pdf).out);
}

// Every entry below Folder (hidden ones too), relative to it.
QStringList entriesBelow(const QString& Folder) {
    QStringList entries;
    QDirIterator it(Folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(Folder).relativeFilePath(it.next());
    entries.sort();
    return entries;
}

class PrintQueue : public ::testing::Test {
protected:
    void SetUp() override {
        if (const QString reason = cupsSkipReason(); !reason.isEmpty())
            GTEST_SKIP() << reason.toStdString();
        if (::geteuid() != 0)
            GTEST_SKIP()
                << "needs root: the jobs are converted as test users in homes of their own";
        m_lock = std::make_unique<UserHomesLock>();
        m_case = QDir::currentPath(); // the case's own temporary folder
        QString reason;
        m_a = ordinaryUser("velmora-printer-a", m_case + QStringLiteral("/home-a"), reason);
        m_b = ordinaryUser("velmora-printer-b", m_case + QStringLiteral("/home-b"), reason);
        if (!m_a || !m_b)
            GTEST_SKIP() << reason.toStdString();
        ASSERT_EQ(::chmod(QFile::encodeName(m_case).constData(), 0755), 0);
        m_docs = m_case + QStringLiteral("/docs");
        QDir().mkpath(m_docs);
        ::chmod(QFile::encodeName(m_docs).constData(), 0755);
    }

    // The cupsd of the case, as root (the backend then runs as root and
    // switches to each job's user) or as prefix's user.
    void startCups(const QStringList& prefix = {}, const QString& folder = {}) {
        const QString cups = folder.isEmpty() ? m_case + QStringLiteral("/cups") : folder;
        m_cups = std::make_unique<PrivateCups>(
            cups, QStringList{QStringLiteral("velmora=") + kBackend}, prefix);
        ASSERT_TRUE(m_cups->started()) << m_cups->startError().toStdString();
        ASSERT_EQ(m_cups->addQueue(kQueue, QStringLiteral("velmora:/"), kPpd), QString());
    }

    QString doc(const QString& name, const QByteArray& content) {
        const QString path = m_docs + u'/' + name;
        EXPECT_TRUE(writeFileBytes(path, content));
        ::chmod(QFile::encodeName(path).constData(), 0644);
        return path;
    }

    void writeSettings(const OtherUser& user, const QByteArray& text) {
        const QString config = user.home + QStringLiteral("/.config");
        QDir().mkpath(config);
        const QString file = config + QStringLiteral("/velmora.ini");
        ASSERT_TRUE(writeFileBytes(file, text));
        for (const QString& path : {config, file})
            ASSERT_EQ(::chown(QFile::encodeName(path).constData(), user.uid, user.gid), 0);
        ::chmod(QFile::encodeName(file).constData(), 0600);
    }

    // Prints file as user with the title and the options; the job's id.
    int print(const OtherUser& user, const QString& file, const QString& title,
              const QStringList& options = {}) {
        QStringList args{QStringLiteral("-d"), kQueue, QStringLiteral("-t"), title};
        for (const QString& option : options)
            args << QStringLiteral("-o") << option;
        QByteArray said;
        const int id = m_cups->submit(asUser(user), args << file, &said);
        EXPECT_GT(id, 0) << said.toStdString();
        return id;
    }

    void expectEnd(int id, const char* state) {
        EXPECT_EQ(m_cups->waitForJob(id), QLatin1String(state))
            << "job " << id << ": "
            << m_cups->jobAttribute(id, QStringLiteral("job-printer-state-message")).toStdString()
            << "\n"
            << m_cups->errorLog().right(3000).toStdString();
    }

    QString pdfDir(const OtherUser& user) const { return user.home + QStringLiteral("/PDF"); }

    // The PDF of the user's folder with that name, checked for owner and mode.
    void expectPdf(const OtherUser& user, const QString& name, int pages) {
        const QString pdf = pdfDir(user) + u'/' + name;
        struct stat st {};
        ASSERT_EQ(::lstat(QFile::encodeName(pdf).constData(), &st), 0)
            << name.toStdString()
            << " missing; there: " << entriesBelow(pdfDir(user)).join(u' ').toStdString();
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, user.uid);
        EXPECT_EQ(st.st_gid, user.gid);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(pageCount(pdf), pages);
    }

    std::unique_ptr<UserHomesLock> m_lock;
    QString m_case, m_docs;
    std::optional<OtherUser> m_a, m_b;
    std::unique_ptr<PrivateCups> m_cups;
};

TEST_F(PrintQueue, EveryKindOfDocumentEndsAsThePrintersPdf) {
    startCups();
    const QString ps = doc(QStringLiteral("probe.ps"), psPage("Velmora PostScript Probe"));
    const QString pdfSource = m_docs + QStringLiteral("/probe.pdf");
    ASSERT_EQ(
        tool(QStringLiteral("gs"),
             {QStringLiteral("-q"), QStringLiteral("-dBATCH"), QStringLiteral("-dNOPAUSE"),
              QStringLiteral("-sDEVICE=pdfwrite"), QStringLiteral("-sOutputFile=") + pdfSource,
              doc(QStringLiteral("two.ps"), psPage("Velmora PDF Probe") + psPage("Zweite Seite"))})
            .exitCode,
        0);
    ::chmod(QFile::encodeName(pdfSource).constData(), 0644);
    const QString text = doc(QStringLiteral("probe.txt"), "Velmora Text Probe\n");

    expectEnd(print(*m_a, text, QStringLiteral("Text")), "completed");
    expectEnd(print(*m_a, ps, QStringLiteral("PostScript")), "completed");
    const int pdfJob = print(*m_a, pdfSource, QStringLiteral("PDF"));
    expectEnd(pdfJob, "completed");
    // A Qt program's page, as QPrinter sends it to the queue.
    QProcessEnvironment env = m_cups->clientEnvironment();
    const QString run = m_case + QStringLiteral("/run-a");
    QDir().mkpath(run);
    ASSERT_EQ(::chown(QFile::encodeName(run).constData(), m_a->uid, m_a->gid), 0);
    ::chmod(QFile::encodeName(run).constData(), 0700);
    env.insert(QStringLiteral("HOME"), m_a->home);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CACHE_HOME"), run);
    env.insert(QStringLiteral("TMPDIR"), run);
    const ProgramRun qt =
        runProgram(asUser(*m_a), QStringLiteral(VELMORA_QTPRINT),
                   {kQueue, QStringLiteral("Qt-Seite"), QStringLiteral("Velmora Qt Probe")}, env);
    ASSERT_EQ(qt.exitCode, 0) << qt.err.toStdString();
    // cupsd numbers the jobs in order, and no one else prints here.
    expectEnd(pdfJob + 1, "completed");

    expectPdf(*m_a, QStringLiteral("Text.pdf"), 1);
    expectPdf(*m_a, QStringLiteral("PostScript.pdf"), 1);
    expectPdf(*m_a, QStringLiteral("PDF.pdf"), 2);
    expectPdf(*m_a, QStringLiteral("Qt-Seite.pdf"), 1);
    EXPECT_EQ(pdfText(pdfDir(*m_a) + QStringLiteral("/PostScript.pdf")),
              QStringLiteral("Velmora PostScript Probe"));
    EXPECT_EQ(pdfText(pdfDir(*m_a) + QStringLiteral("/PDF.pdf")),
              QStringLiteral("Velmora PDF Probe Zweite Seite"));
    EXPECT_EQ(pdfText(pdfDir(*m_a) + QStringLiteral("/Qt-Seite.pdf")),
              QStringLiteral("Velmora Qt Probe"));
    // CUPS's texttopdf sets a text file in a TrueType font without a map
    // back to the characters; what can be shown is that it is there.
    EXPECT_EQ(pdfText(pdfDir(*m_a) + QStringLiteral("/Text.pdf")).size(),
              QStringLiteral("Velmora Text Probe").size());
    // No password in the settings: no encryption.
    for (const char* name : {"Text.pdf", "PostScript.pdf", "PDF.pdf", "Qt-Seite.pdf"})
        EXPECT_TRUE(encryption(pdfDir(*m_a) + u'/' + QLatin1String(name))
                        .contains(QStringLiteral("not encrypted")))
            << name;
    // Every job left its line in the log, and nothing else is left behind.
    EXPECT_EQ(
        readFileBytes(pdfDir(*m_a) + QStringLiteral("/velmora-drucker.log")).count("erstellt"), 4);
    EXPECT_EQ(entriesBelow(pdfDir(*m_a)),
              (QStringList{QStringLiteral("PDF.pdf"), QStringLiteral("PostScript.pdf"),
                           QStringLiteral("Qt-Seite.pdf"), QStringLiteral("Text.pdf"),
                           QStringLiteral("velmora-drucker.log")}));
}

TEST_F(PrintQueue, SettingsAndJobOptionsChooseProtectionAndPdfA) {
    TSecret password("geheim");
    writeSettings(*m_a, "[Config]\nKeylength=2\nPermissions=16\nPassword=" +
                            EncryptStoredPassword(password).toUtf8() +
                            "\n[Printer]\nPdfDir=Ablage\n");
    writeSettings(*m_b, "[Config]\nPdfA=0\n");
    startCups();
    const QString ps = doc(QStringLiteral("probe.ps"), psPage("Geschuetzt"));
    expectEnd(print(*m_a, ps, QStringLiteral("Geschützt")), "completed");
    const QString secured = m_a->home + QStringLiteral("/Ablage/Geschützt.pdf");
    const QString shown = encryption(secured, QStringLiteral("geheim"));
    EXPECT_TRUE(shown.contains(QStringLiteral("R = 6"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("modify anything: not allowed")))
        << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("extract for any purpose: allowed")))
        << shown.toStdString();
    EXPECT_EQ(pdfText(secured, {QStringLiteral("-opw"), QStringLiteral("geheim")}),
              QStringLiteral("Geschuetzt"));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(m_a->home + QStringLiteral("/Ablage")).constData(), &folder),
              0);
    EXPECT_EQ(folder.st_mode & 07777, 0700u);

    // PDF/A would carry no password: a job that asks for it beside one is
    // refused, and the user's other choices are checked as well.
    const int refused =
        print(*m_a, ps, QStringLiteral("Archiv"), {QStringLiteral("velmora-pdfa=true")});
    const int unknown =
        print(*m_b, ps, QStringLiteral("Unbekannt"), {QStringLiteral("velmora-profile=bunt")});
    const int archived =
        print(*m_b, ps, QStringLiteral("Archiv"),
              {QStringLiteral("velmora-pdfa=true"), QStringLiteral("velmora-profile=printer")});
    expectEnd(refused, "canceled");
    EXPECT_TRUE(m_cups->jobAttribute(refused, QStringLiteral("job-printer-state-message"))
                    .contains(QStringLiteral("PDF/A")));
    expectEnd(unknown, "canceled");
    EXPECT_TRUE(m_cups->jobAttribute(unknown, QStringLiteral("job-printer-state-message"))
                    .contains(QStringLiteral("bunt")));
    expectEnd(archived, "completed");
    const QString pdfa = pdfDir(*m_b) + QStringLiteral("/Archiv.pdf");
    expectPdf(*m_b, QStringLiteral("Archiv.pdf"), 1);
    EXPECT_TRUE(tool(QStringLiteral("pdfinfo"), {QStringLiteral("-meta"), pdfa})
                    .out.contains("pdfaid:part"));
    EXPECT_TRUE(
        readFileBytes(m_a->home + QStringLiteral("/Ablage/velmora-drucker.log")).contains("PDF/A"));
}

TEST_F(PrintQueue, JobsOfOtherNamesAndSystemAccountsAreRefused) {
    startCups();
    const QString ps = doc(QStringLiteral("probe.ps"), psPage("Fremd"));
    // A job sent as user A in B's name does not even reach the queue.
    QByteArray said;
    EXPECT_EQ(m_cups->submit(asUser(*m_a),
                             {QStringLiteral("-d"), kQueue, QStringLiteral("-U"), m_b->name, ps},
                             &said),
              -1);
    EXPECT_TRUE(said.contains("Unauthorized") || said.contains("Forbidden")) << said.toStdString();

    QString reason;
    const std::optional<OtherUser> system = otherUser("velmora-victim", reason);
    ASSERT_TRUE(system) << reason.toStdString();
    const int id = print(*system, ps, QStringLiteral("System"));
    expectEnd(id, "canceled");
    EXPECT_TRUE(m_cups->jobAttribute(id, QStringLiteral("job-printer-state-message"))
                    .contains(QStringLiteral("Systemkonto")));
    // The one job that prints is A's own, into A's folder.
    expectEnd(print(*m_a, ps, QStringLiteral("Eigen")), "completed");
    EXPECT_EQ(entriesBelow(m_b->home), QStringList());
    EXPECT_EQ(entriesBelow(pdfDir(*m_a)),
              (QStringList{QStringLiteral("Eigen.pdf"), QStringLiteral("velmora-drucker.log")}));
}

TEST_F(PrintQueue, TitlesGiveSafeNamesInTheUsersFolder) {
    startCups();
    const QString ps = doc(QStringLiteral("probe.ps"), psPage("Titel"));
    // 250 bytes of "ä" reach the backend; 300 are more than a job's name
    // may hold, and CUPS names such a job "Untitled".
    const QString longTitle = QString(125, QChar(0xe4));
    const struct {
        QString title;
        QString name;
    } cases[] = {
        {QStringLiteral("../../.bashrc"), QStringLiteral("_.._.bashrc.pdf")},
        {QStringLiteral("-rf"), QStringLiteral("rf.pdf")},
        {longTitle, QString(50, QChar(0xe4)) + QStringLiteral(".pdf")},
        {QString(150, QChar(0xe4)), QStringLiteral("Untitled.pdf")},
        {QStringLiteral("Grüße aus Köln"), QStringLiteral("Grüße aus Köln.pdf")},
    };
    const QStringList outside = entriesBelow(m_case + QStringLiteral("/.."));
    for (const auto& c : cases)
        expectEnd(print(*m_a, ps, c.title), "completed");
    for (const auto& c : cases)
        expectPdf(*m_a, c.name, 1);
    // The same title again keeps the first PDF and adds the job's id.
    const QByteArray first = readFileBytes(pdfDir(*m_a) + QStringLiteral("/rf.pdf"));
    const int again = print(*m_a, ps, QStringLiteral("-rf"));
    expectEnd(again, "completed");
    expectPdf(*m_a, QStringLiteral("rf-%1.pdf").arg(again), 1);
    EXPECT_EQ(readFileBytes(pdfDir(*m_a) + QStringLiteral("/rf.pdf")), first);
    // Nothing went anywhere but into the PDF folder.
    EXPECT_EQ(entriesBelow(m_a->home), (QStringList{QStringLiteral("PDF")} + [&] {
                  QStringList inside;
                  for (const QString& e : entriesBelow(pdfDir(*m_a)))
                      inside << QStringLiteral("PDF/") + e;
                  return inside;
              }()));
    EXPECT_EQ(entriesBelow(pdfDir(*m_a)).size(), 7);
    QStringList now = entriesBelow(m_case + QStringLiteral("/.."));
    now.removeIf([](const QString& e) {
        return e.contains(QStringLiteral("/home-a/PDF")) || e.contains(QStringLiteral("/cups/"));
    });
    QStringList before = outside;
    before.removeIf([](const QString& e) { return e.contains(QStringLiteral("/cups/")); });
    EXPECT_EQ(now, before);
}

TEST_F(PrintQueue, PdfFolderLinkedToAnotherUsersFolderIsRefused) {
    // B's folder is open to everyone, so only the check of its owner stops A.
    const QString foreign = m_b->home + QStringLiteral("/Offen");
    QDir().mkpath(foreign);
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), m_b->uid, m_b->gid), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(foreign).constData(), 0777), 0);
    const QString link = m_a->home + QStringLiteral("/PDF");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(foreign).constData(), QFile::encodeName(link).constData()), 0);
    ASSERT_EQ(::lchown(QFile::encodeName(link).constData(), m_a->uid, m_a->gid), 0);
    startCups();
    const int id =
        print(*m_a, doc(QStringLiteral("probe.ps"), psPage("Fremd")), QStringLiteral("Umgeleitet"));
    expectEnd(id, "canceled");
    EXPECT_TRUE(m_cups->jobAttribute(id, QStringLiteral("job-printer-state-message"))
                    .contains(QStringLiteral("gehört nicht Ihnen")));
    EXPECT_EQ(entriesBelow(foreign), QStringList());
}

TEST_F(PrintQueue, BrokenJobCancelsOnlyItselfAndTheQueueGoesOn) {
    startCups();
    const QString broken =
        doc(QStringLiteral("broken.ps"), "%!PS\n/undefined-name-here 12 moveto\nshowpage\n");
    const QString good = doc(QStringLiteral("good.ps"), psPage("Danach"));
    const int bad = print(*m_a, broken, QStringLiteral("Kaputt"));
    const int next = print(*m_a, good, QStringLiteral("Danach"));
    expectEnd(bad, "canceled");
    EXPECT_FALSE(m_cups->jobAttribute(bad, QStringLiteral("job-printer-state-message")).isEmpty());
    expectEnd(next, "completed");
    EXPECT_EQ(m_cups->queueAttribute(kQueue, QStringLiteral("printer-state")),
              QStringLiteral("idle"));
    EXPECT_EQ(m_cups->queueAttribute(kQueue, QStringLiteral("printer-is-accepting-jobs")),
              QStringLiteral("true"));
    expectPdf(*m_a, QStringLiteral("Danach.pdf"), 1);
    EXPECT_FALSE(QFileInfo::exists(pdfDir(*m_a) + QStringLiteral("/Kaputt.pdf")));
    const QByteArray log = readFileBytes(pdfDir(*m_a) + QStringLiteral("/velmora-drucker.log"));
    EXPECT_TRUE(log.contains("\xe2\x80\x9eKaputt\xe2\x80\x9c: nicht gedruckt"))
        << log.toStdString();
}

TEST_F(PrintQueue, TwentyJobsQueuedAtOnceAllArriveOnce) {
    startCups();
    std::vector<std::unique_ptr<QProcess>> senders;
    QProcessEnvironment env = m_cups->clientEnvironment();
    for (int i = 1; i <= 20; ++i) {
        const QString file =
            doc(QStringLiteral("job%1.ps").arg(i), psPage("Auftrag " + QByteArray::number(i)));
        auto& lp = senders.emplace_back(std::make_unique<QProcess>());
        lp->setProcessEnvironment(env);
        QStringList args = asUser(*m_a);
        lp->start(args.takeFirst(), args << QStringLiteral("lp") << QStringLiteral("-d") << kQueue
                                         << QStringLiteral("-t")
                                         << QStringLiteral("Auftrag %1").arg(i) << file);
    }
    QList<int> ids;
    for (auto& lp : senders) {
        ASSERT_TRUE(lp->waitForFinished(120000));
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("request id is \\S+-(\\d+)"))
                .match(QString::fromLocal8Bit(lp->readAllStandardOutput()));
        ASSERT_TRUE(m.hasMatch());
        ids << m.captured(1).toInt();
    }
    for (const int id : ids)
        expectEnd(id, "completed");
    QStringList expected{QStringLiteral("velmora-drucker.log")};
    for (int i = 1; i <= 20; ++i)
        expected << QStringLiteral("Auftrag %1.pdf").arg(i);
    expected.sort();
    EXPECT_EQ(entriesBelow(pdfDir(*m_a)), expected);
    for (int i = 1; i <= 20; ++i)
        EXPECT_EQ(pdfText(pdfDir(*m_a) + QStringLiteral("/Auftrag %1.pdf").arg(i)),
                  QStringLiteral("Auftrag %1").arg(i));
}

TEST_F(PrintQueue, CupsdOfAnOrdinaryUserConvertsOnlyThatUsersJobs) {
    // cupsd runs as A: every backend runs as A, and B's job is not A's to convert.
    const QString folder = m_case + QStringLiteral("/cups-a");
    QDir().mkpath(folder);
    ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), m_a->uid, m_a->gid), 0);
    startCups(asUser(*m_a), folder);
    const QString ps = doc(QStringLiteral("probe.ps"), psPage("Eigener Dienst"));
    const int mine = print(*m_a, ps, QStringLiteral("Meins"));
    const int theirs = print(*m_b, ps, QStringLiteral("Fremd"));
    expectEnd(mine, "completed");
    expectEnd(theirs, "canceled");
    EXPECT_TRUE(m_cups->jobAttribute(theirs, QStringLiteral("job-printer-state-message"))
                    .contains(QStringLiteral("anderen Benutzer")));
    expectPdf(*m_a, QStringLiteral("Meins.pdf"), 1);
    EXPECT_EQ(entriesBelow(m_b->home), QStringList());
}

} // namespace

namespace {

TEST(Backend, TellsItsDeviceAndRefusesOtherArguments) {
    // cupsd lists the devices of its backends by running each without arguments.
    const ProgramRun device = tool(kBackend, {});
    EXPECT_EQ(device.exitCode, 0);
    EXPECT_EQ(device.out, QByteArray("direct velmora:/ \"Velmora\" \"Velmora PDF\"\n"));
    const ProgramRun wrong = tool(kBackend, {QStringLiteral("1"), QStringLiteral("anna")});
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_TRUE(wrong.err.startsWith("Usage: velmora ")) << wrong.err.toStdString();
}

} // namespace
