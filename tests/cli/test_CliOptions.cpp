// The command line of velmora-cli: what each form of each option sets, and
// the usage errors that must stop a run before anything is converted.
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <QThread>

#include <algorithm>

namespace {

// Checks the command line parser by itself, without starting the program: parse() turns UTF-8
// literals into the list that ParseCliArguments takes, and the tests look at the TCliParse it
// returns. The list holds the arguments alone, with no program name in front. For a valid line the
// tests first require an empty Error, whose text they print on failure, and then compare Options;
// for a usage error they look for a fragment of the message. No test keeps state for another, so
// their order does not matter, and file names such as "pw" or "list" are only words here, which no
// test creates.
TCliParse parse(std::initializer_list<const char*> Args) {
    QStringList List;
    for (const char* A : Args)
        List << QString::fromUtf8(A);
    return ParseCliArguments(List);
}

TEST(CliOptions, DefaultsLeaveEveryOptionOpen) {
    const TCliParse R = parse({});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    const TCliOptions& O = R.Options;
    // These are optionals, so the test asks whether a value was given, not what it is: a
    // ProfileIndex of 0, which "-p screen" sets, would count as given and fail here.
    EXPECT_FALSE(O.GsDir || O.SourceDir || O.DestDir || O.ProfileIndex || O.KeyLength ||
                 O.PasswordFile || O.PasswordEnv);
    EXPECT_FALSE(O.Restrictions.Any());
    // One job per core, a limit of ten minutes per file, the resident engine.
    EXPECT_EQ(O.Jobs, std::clamp(QThread::idealThreadCount(), 1, MaxJobs));
    // Later tests take DefaultCliJobs() as the expected value wherever no job count is given, so
    // it is tied to the formula once here.
    EXPECT_EQ(O.Jobs, DefaultCliJobs());
    EXPECT_FALSE(O.TimeoutSeconds); // 600 unless the settings file has one (CliSettings)
    EXPECT_EQ(O.Engine, TCliEngine::Resident);
    EXPECT_FALSE(O.UseSettings || O.Watch || O.Help || O.Version);
    EXPECT_FALSE(O.PdfA || O.EpsCrop || O.NoAutoRotate);
    EXPECT_TRUE(O.Patterns.isEmpty());
    // Patterns itself stays empty and only the text form supplies "*.ps", so a run without
    // patterns can still be told from one where "*.ps" was typed.
    EXPECT_EQ(CliPatternsText(O.Patterns), QStringLiteral("*.ps"));
}

TEST(CliOptions, ValueFormsAllGiveTheSameValue) {
    // The forms are: value as the next argument, value attached to the short option, long option
    // with the next argument, long option with "=". The first inner list spells out its type
    // because auto cannot be deduced from bare nested braces; the others convert to it.
    for (auto Args : {std::initializer_list<const char*>{"-j", "3", "-g", "/opt/gs"},
                      {"-j3", "-g/opt/gs"},
                      {"--jobs", "3", "--gs-dir", "/opt/gs"},
                      {"--jobs=3", "--gs-dir=/opt/gs"}}) {
        const TCliParse R = parse(Args);
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_EQ(R.Options.Jobs, 3);
        // value_or turns a missing value into an empty string, so a lost option shows up as a
        // failed comparison instead of an access to an empty optional.
        EXPECT_EQ(R.Options.GsDir.value_or(QString()), QStringLiteral("/opt/gs"));
    }
}

TEST(CliOptions, EveryOptionReachesItsField) {
    // The options have to be valid together. --password-env is there because the restrictions call
    // for a password, --no-print is left out because it excludes --low-print, and the patterns
    // have no folder part because --watch refuses one. --watch takes no value, so "a.ps;b*.ps"
    // after it is read as a pattern.
    const TCliParse R = parse({"-s",
                               "src dir",
                               "-d",
                               "/out",
                               "-p",
                               "prepress",
                               "-k",
                               "40",
                               "--password-env",
                               "PW",
                               "--view-password",
                               "--low-print",
                               "--no-extract",
                               "--no-edit",
                               "--no-fill",
                               "--settings",
                               "--eps-crop",
                               "--no-auto-rotate",
                               "--watch",
                               "a.ps;b*.ps",
                               "c.ps"});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    const TCliOptions& O = R.Options;
    EXPECT_EQ(*O.SourceDir, QStringLiteral("src dir"));
    EXPECT_EQ(*O.DestDir, QStringLiteral("/out"));
    // Counted from 0 in the order screen, ebook, printer, prepress, default.
    EXPECT_EQ(*O.ProfileIndex, 3);
    EXPECT_EQ(*O.KeyLength, QStringLiteral("40"));
    EXPECT_EQ(*O.PasswordEnv, QStringLiteral("PW"));
    EXPECT_TRUE(O.Restrictions.ViewPassword && O.Restrictions.LowPrint &&
                O.Restrictions.NoExtract && O.Restrictions.NoEdit && O.Restrictions.NoFill);
    // --low-print must set its own field only, not the stricter one beside it.
    EXPECT_FALSE(O.Restrictions.NoPrint);
    EXPECT_TRUE(O.UseSettings && O.EpsCrop && O.NoAutoRotate);
    EXPECT_FALSE(O.PdfA);
    // Parsed on its own, since --pdfa next to the password and restrictions above would be a usage
    // error.
    EXPECT_TRUE(parse({"--pdfa"}).Options.PdfA);
    EXPECT_FALSE(O.Gray || O.Linearize || O.Paper);
    // PDF/A goes with grey output, linearization and a paper size.
    const TCliParse Output = parse({"--gray", "--linearize", "--paper", "Letter", "--pdfa"});
    ASSERT_TRUE(Output.Error.isEmpty()) << Output.Error.toStdString();
    EXPECT_TRUE(Output.Options.Gray && Output.Options.Linearize && Output.Options.PdfA);
    // A paper size is taken in any case and stored in lower case, so "Letter" becomes "letter".
    // Profile and engine names are stricter: UsageErrors has "Screen" and "Resident" refused.
    EXPECT_EQ(Output.Options.Paper, QStringLiteral("letter"));
    EXPECT_TRUE(O.Watch);
    // Patterns in order; ";" inside one argument splits like the window's field.
    EXPECT_EQ(CliPatternsText(O.Patterns), QStringLiteral("a.ps;b*.ps;c.ps"));
}

TEST(CliOptions, ReportListAndQuiet) {
    TCliParse R = parse({});
    EXPECT_FALSE(R.Options.JsonReport || R.Options.FilesFrom || R.Options.NullSeparated ||
                 R.Options.Quiet);
    for (auto Args :
         {std::initializer_list<const char*>{"--report", "json", "--files-from", "-", "-0", "-q"},
          {"--report=json", "--files-from=-", "--null", "--quiet"},
          {"--report", "text", "--report", "json", "--files-from", "-", "-q0"}}) {
        // The third list also covers two flags in one argument, "-q0", and a repeated --report,
        // which is no error, unlike a repeated --files-from.
        R = parse(Args);
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_TRUE(R.Options.JsonReport && R.Options.NullSeparated && R.Options.Quiet);
        EXPECT_EQ(R.Options.FilesFrom.value_or(QString()), QStringLiteral("-"));
    }
    R = parse({"--report", "json", "--report", "text"});
    EXPECT_FALSE(R.Options.JsonReport); // the last one given counts
    // The list may come from standard input while the password comes from a file.
    R = parse({"--files-from", "-", "--password-file", "pw", "--no-print"});
    EXPECT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
}

TEST(CliOptions, ProfilesByName) {
    // A name's position is the index expected for it, so the order matters: "default" is 4, not 0.
    const char* Names[] = {"screen", "ebook", "printer", "prepress", "default"};
    for (int I = 0; I < 5; ++I) {
        const TCliParse R = parse({"-p", Names[I]});
        ASSERT_TRUE(R.Error.isEmpty());
        EXPECT_EQ(*R.Options.ProfileIndex, I);
    }
}

TEST(CliOptions, TimeoutEngineAndJobsValues) {
    struct Case {
        // The strings' arrays live as long as Cases, because initializing the aggregate in braces
        // extends their life. A Case copied out of this scope would be left pointing at nothing.
        std::initializer_list<const char*> Args;
        int Jobs;
        // nullopt means the option was not given, which differs from 0, the explicit "no limit".
        std::optional<int> Timeout;
        TCliEngine Engine;
    };
    const int Cores = DefaultCliJobs();
    const Case Cases[] = {
        {{"--timeout", "2"}, Cores, 2, TCliEngine::Resident},
        {{"--timeout=0"}, Cores, 0, TCliEngine::Resident}, // no limit
        {{"--timeout", "86400", "-j1"}, 1, 86400, TCliEngine::Resident},
        {{"--timeout", "5", "--timeout", "7"}, Cores, 7, TCliEngine::Resident}, // the last counts
        {{"--engine", "process"}, Cores, std::nullopt, TCliEngine::Process},
        {{"--engine=resident", "--jobs=256"}, 256, std::nullopt, TCliEngine::Resident},
        {{"--engine=process", "--timeout=30", "-j", "2"}, 2, 30, TCliEngine::Process},
    };
    for (const Case& C : Cases) {
        const TCliParse R = parse(C.Args);
        // The label is the row's first argument, so a row must not have empty Args. It does not
        // always single out a row: three of them begin with "--timeout".
        ASSERT_TRUE(R.Error.isEmpty()) << *C.Args.begin() << ": " << R.Error.toStdString();
        EXPECT_EQ(R.Options.Jobs, C.Jobs) << *C.Args.begin();
        EXPECT_EQ(R.Options.TimeoutSeconds, C.Timeout) << *C.Args.begin();
        EXPECT_EQ(R.Options.Engine, C.Engine) << *C.Args.begin();
    }
}

TEST(CliOptions, MemoryPerFileInMiB) {
    EXPECT_FALSE(parse({}).Options.MemoryPerFileMiB); // 512 unless the settings file has one
    struct Case {
        std::initializer_list<const char*> Args;
        int MiB;
    };
    const Case Cases[] = {
        {{"--memory-per-file", "64"}, 64},
        {{"--memory-per-file=0"}, 0}, // no limit
        {{"--memory-per-file", "1048576"}, 1048576},
        {{"--memory-per-file=8", "--memory-per-file=16"}, 16}, // the last counts
    };
    for (const auto& [Args, MiB] : Cases) {
        const TCliParse R = parse(Args);
        ASSERT_TRUE(R.Error.isEmpty()) << *Args.begin() << ": " << R.Error.toStdString();
        // An empty optional equals no number, so the row for 0 fails if the value is dropped
        // instead of stored.
        EXPECT_EQ(R.Options.MemoryPerFileMiB, MiB) << *Args.begin();
    }
}

TEST(CliOptions, KeyLengthsAsGiven) {
    for (const char* Bits : {"40", "128", "256"}) {
        const TCliParse R = parse({"-k", Bits});
        ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
        EXPECT_EQ(R.Options.KeyLength.value_or(QString()), QString::fromLatin1(Bits));
        // Short and long form are compared with each other; the line above has already ruled out
        // that both are merely empty.
        EXPECT_EQ(parse({"--key-length", Bits}).Options.KeyLength, R.Options.KeyLength);
    }
}

TEST(CliOptions, PatternsThatLookLikeOptions) {
    // "--" ends the options; a lone "-" is a file name; a value may begin with "-".
    const TCliParse R = parse({"-d", "-out", "-", "--", "-x.ps", "--jobs"});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_EQ(*R.Options.DestDir, QStringLiteral("-out"));
    EXPECT_EQ(R.Options.Patterns, (QStringList{"-", "-x.ps", "--jobs"}));
    // "--jobs" after "--" must not be read as the option; there it would lack its value and stop
    // the parse with an error.
    EXPECT_EQ(R.Options.Jobs, DefaultCliJobs());
}

TEST(CliOptions, BundledFlagsAndHelpWinOverCrossChecks) {
    // Without -h and -V these arguments would be refused twice over: the restrictions have no
    // password, and the two exclude each other.
    const TCliParse R = parse({"-hV", "--no-print", "--low-print"});
    ASSERT_TRUE(R.Error.isEmpty()) << R.Error.toStdString();
    EXPECT_TRUE(R.Options.Help && R.Options.Version);
}

TEST(CliOptions, UsageErrors) {
    struct Case {
        std::initializer_list<const char*> Args;
        // Must not be empty: contains() is true for an empty string, so such a row would pass even
        // if the parse gave no error.
        const char* Fragment; // part of the message the user reads
    };
    // Several rows sit just past a limit that another test accepts: 257 jobs against 256, 1048577
    // MiB against 1048576. 99999999999 does not fit a 32-bit int and has to be refused, not
    // wrapped. An option at the end "needs a value", while "--timeout=" has one, the empty text,
    // and fails as a bad number.
    const Case Cases[] = {
        {{"--colour"}, "unknown option '--colour'"},
        {{"-x"}, "unknown option '-x'"},
        {{"--jobs"}, "--jobs needs a value"},
        {{"-j"}, "-j needs a value"},
        {{"-j", "0"}, "--jobs needs a number"},
        {{"-j", "abc"}, "--jobs needs a number"},
        {{"-j", "+2"}, "--jobs needs a number"},
        {{"--jobs=257"}, "--jobs needs a number"},
        {{"--timeout"}, "--timeout needs a value"},
        {{"--timeout", "-1"}, "--timeout needs a number of seconds (0: no limit), not '-1'"},
        {{"--timeout", "abc"}, "--timeout needs a number of seconds"},
        {{"--timeout", "+5"}, "--timeout needs a number of seconds"},
        {{"--timeout", "1.5"}, "--timeout needs a number of seconds"},
        {{"--timeout="}, "--timeout needs a number of seconds"},
        {{"--timeout", "99999999999"}, "--timeout needs a number of seconds"},
        {{"--memory-per-file"}, "--memory-per-file needs a value"},
        {{"--memory-per-file", "-1"}, "--memory-per-file needs a number of MiB from 0 (no limit)"},
        {{"--memory-per-file", "512M"}, "--memory-per-file needs a number of MiB"},
        {{"--memory-per-file", "+5"}, "--memory-per-file needs a number of MiB"},
        {{"--memory-per-file=1048577"}, "--memory-per-file needs a number of MiB"},
        {{"--engine"}, "--engine needs a value"},
        {{"--engine", "Resident"}, "unknown engine 'Resident' (resident or process)"},
        {{"--engine="}, "unknown engine ''"},
        {{"-p", "Screen"}, "unknown profile 'Screen'"},
        {{"-k", "64"}, "40, 128 or 256"},
        {{"-k", "0256"}, "40, 128 or 256"},
        {{"-k", "aes"}, "40, 128 or 256"},
        {{"-k", "40", "-k", "256"}, "--key-length was given twice"},
        {{"--settings=1"}, "--settings takes no value"},
        {{"--gs-dir="}, "--gs-dir needs a folder"},
        {{"-s", "a", "-s", "b"}, "--source was given twice"},
        {{"--password-env", "A=B"}, "name of an environment variable"},
        {{"--password-file", "f", "--password-env", "V"}, "exclude each other"},
        {{"--password-file", "f", "--no-print", "--low-print"}, "exclude each other"},
        {{"--no-print"}, "need a password"},
        {{"--view-password"}, "need a password"},
        {{"a.ps", ""}, "empty pattern"},
        {{"--report", "xml"}, "unknown report 'xml' (text or json)"},
        {{"--report"}, "--report needs a value"},
        {{"--files-from="}, "--files-from needs a file name"},
        {{"--files-from", "a", "--files-from", "b"}, "--files-from was given twice"},
        {{"--files-from", "list", "x.ps"}, "patterns and --files-from exclude each other"},
        {{"--files-from", "list", "--", "-x.ps"}, "patterns and --files-from exclude each other"},
        {{"--files-from", "list", "-s", "src"}, "--source and --files-from exclude each other"},
        {{"--files-from", "-", "--password-file", "-"}, "cannot both read standard input"},
        {{"-0"}, "--null only applies to --files-from"},
        {{"--null", "x.ps"}, "--null only applies to --files-from"},
        {{"-q0"}, "--null only applies to --files-from"},
        {{"--quiet=yes"}, "--quiet takes no value"},
        {{"--pdfa", "--password-env", "PW"}, "--pdfa excludes passwords and restrictions"},
        {{"--password-file", "f", "--pdfa"}, "PDF/A forbids encryption"},
        {{"--pdfa", "--settings", "--no-edit"}, "PDF/A forbids encryption"},
        {{"--pdfa=1"}, "--pdfa takes no value"},
        {{"--paper"}, "--paper needs a value"},
        {{"--paper", "b5"}, "unknown paper size 'b5' (a4, a3, a5, letter or legal)"},
        {{"--paper="}, "unknown paper size ''"},
        {{"--paper", "a4 -dNOSAFER"}, "unknown paper size 'a4 -dNOSAFER'"},
        {{"--paper", "a4", "--paper", "a3"}, "--paper was given twice"},
        {{"--gray=yes"}, "--gray takes no value"},
        {{"--linearize=1"}, "--linearize takes no value"},
        {{"--watch", "*.ps;sub/*.ps"}, "without a folder part: 'sub/*.ps'"},
        {{"--watch", "/abs/a.ps"}, "without a folder part"},
        {{"--watch=1"}, "--watch takes no value"},
        {{"--watch", "--files-from", "list"}, "--watch and --files-from exclude each other"},
    };
    for (const Case& C : Cases) {
        const TCliParse R = parse(C.Args);
        // EXPECT lets the remaining rows run after a mismatch, and the message shows what was
        // really said.
        EXPECT_TRUE(R.Error.contains(QString::fromUtf8(C.Fragment)))
            << *C.Args.begin() << ": got '" << R.Error.toStdString() << "'";
    }
}

// Only the missing password is put off. UsageErrors shows that --pdfa with --settings and
// --no-edit is still refused at once, as no stored password could make that pair valid.
TEST(CliOptions, RestrictionsWithSettingsWaitForTheStoredPassword) {
    // The settings file may hold the password; that is checked once it is read.
    EXPECT_TRUE(parse({"--settings", "--no-print"}).Error.isEmpty());
}

} // namespace
