/*
 * Turns the argument list of velmora-cli into a TCliOptions value or one error text, and supplies
 * the program's help and version texts. A table describes how each option is spelled and whether
 * it takes a value; the parser looks an argument up there and hands the entry with its value to
 * apply, which checks the value and stores it. Once the arguments are read without error,
 * crossCheck tests the combinations, so the order in which options are given does not matter to
 * those rules. An empty string means success throughout, and the first error ends the parsing.
 * Files named by options are not opened here, and environment variables are not read.
 */
#include "cli/CliOptions.h"

#include "conversion/GsArguments.h"

#include <algorithm>
#include <array>

#ifndef VELMORA_VERSION
#error "VELMORA_VERSION must be set by the build"
#endif

namespace {

// Names an option apart from its spelling. The order here is free and differs from that of
// OptSpecs, since the table entries carry their Id and apply switches on it. A new option needs a
// value here, an entry in OptSpecs, a case in apply and a line in the help text.
enum class TOpt {
    GsDir,
    Source,
    Dest,
    Profile,
    KeyLength,
    PasswordFile,
    PasswordEnv,
    ViewPassword,
    NoPrint,
    LowPrint,
    NoExtract,
    NoEdit,
    NoFill,
    Jobs,
    Timeout,
    Engine,
    Settings,
    Help,
    Version,
    Report,
    FilesFrom,
    Null,
    Quiet,
    PdfA,
    EpsCrop,
    NoAutoRotate,
    Watch,
    MemoryPerFile,
    Gray,
    Linearize,
    Paper,
    Merge
};

// One row of the option table. Long is stored without its two dashes, which the parser strips and
// displayName puts back. TakesValue decides whether the parser looks for a value at all, so a
// wrong setting there would make an option swallow the next argument or refuse its own value.
struct TOptSpec {
    TOpt Id;
    char Short; // 0: long form only
    const char* Long;
    bool TakesValue;
};

// The size is written out and must grow with the list: one row too many does not compile, while
// one too few leaves a zeroed row whose Long is null and which the searches still visit. The short
// form of --null is the character '0', not the number 0 that marks an option without a short form.
constexpr std::array<TOptSpec, 32> OptSpecs{{
    {TOpt::GsDir, 'g', "gs-dir", true},
    {TOpt::Source, 's', "source", true},
    {TOpt::Dest, 'd', "dest", true},
    {TOpt::Profile, 'p', "profile", true},
    {TOpt::KeyLength, 'k', "key-length", true},
    {TOpt::PasswordFile, 0, "password-file", true},
    {TOpt::PasswordEnv, 0, "password-env", true},
    {TOpt::ViewPassword, 0, "view-password", false},
    {TOpt::NoPrint, 0, "no-print", false},
    {TOpt::LowPrint, 0, "low-print", false},
    {TOpt::NoExtract, 0, "no-extract", false},
    {TOpt::NoEdit, 0, "no-edit", false},
    {TOpt::NoFill, 0, "no-fill", false},
    {TOpt::Jobs, 'j', "jobs", true},
    {TOpt::Timeout, 0, "timeout", true},
    {TOpt::MemoryPerFile, 0, "memory-per-file", true},
    {TOpt::Engine, 0, "engine", true},
    {TOpt::Settings, 0, "settings", false},
    {TOpt::Help, 'h', "help", false},
    {TOpt::Version, 'V', "version", false},
    {TOpt::Report, 0, "report", true},
    {TOpt::FilesFrom, 0, "files-from", true},
    {TOpt::Null, '0', "null", false},
    {TOpt::Quiet, 'q', "quiet", false},
    {TOpt::PdfA, 0, "pdfa", false},
    {TOpt::EpsCrop, 0, "eps-crop", false},
    {TOpt::NoAutoRotate, 0, "no-auto-rotate", false},
    {TOpt::Gray, 0, "gray", false},
    {TOpt::Linearize, 0, "linearize", false},
    {TOpt::Paper, 0, "paper", true},
    {TOpt::Watch, 0, "watch", false},
    {TOpt::Merge, 0, "merge", true},
}};

// Names must match in full and in case, so "--pass" is unknown and not taken as a shortened
// --password-file. The result points into the constant table and stays valid; nullptr means there
// is no such option.
const TOptSpec* findLong(const QString& Name) {
    for (const TOptSpec& Spec : OptSpecs)
        if (Name == QLatin1String(Spec.Long))
            return &Spec;
    return nullptr;
}

// Case counts here as well: -V is the version, while -v is unknown. Rows with Short 0 are skipped,
// as they have no short form to compare with.
const TOptSpec* findShort(QChar C) {
    for (const TOptSpec& Spec : OptSpecs)
        if (Spec.Short != 0 && C == QLatin1Char(Spec.Short))
            return &Spec;
    return nullptr;
}

// Error texts built with this use the long form whichever form was typed: "-s a -s b" reports that
// --source was given twice.
QString displayName(const TOptSpec& Spec) {
    return QStringLiteral("--") + QLatin1String(Spec.Long);
}

// Applies one option; returns an error text or an empty one.
QString apply(TCliOptions& O, const TOptSpec& Spec, const QString& Value) {
    // Stores a value in an optional field that is still empty. A second use is an error even with
    // the same value, and the first value stays. It is generic because the fields differ in type:
    // the profile is a number, folders are text.
    auto once = [&](auto& Field, auto NewValue) -> QString {
        if (Field.has_value())
            return displayName(Spec) + QStringLiteral(" was given twice");
        Field = NewValue;
        return {};
    };
    // There is no default case, so a compiler that warns about unhandled enum values can point out
    // a forgotten option. At run time such an option would reach the last return and be accepted
    // without any effect.
    switch (Spec.Id) {
    case TOpt::GsDir:
        // An empty value gets this far through "--gs-dir=" or an empty argument after the option;
        // the parser itself only reports a value that is absent.
        if (Value.isEmpty())
            return QStringLiteral("--gs-dir needs a folder");
        return once(O.GsDir, Value);
    case TOpt::Source:
        if (Value.isEmpty())
            return QStringLiteral("--source needs a folder");
        return once(O.SourceDir, Value);
    case TOpt::Dest:
        if (Value.isEmpty())
            return QStringLiteral("--dest needs a folder");
        return once(O.DestDir, Value);
    case TOpt::Profile:
        // Keeps the position in PdfProfiles rather than the name, so that list's order gives the
        // stored number its meaning. The names in the error text are written out by hand and have
        // to follow the list.
        for (int I = 0; I < int(PdfProfiles.size()); ++I)
            if (Value == PdfProfiles[size_t(I)])
                return once(O.ProfileIndex, I);
        return QStringLiteral("unknown profile '%1' (screen, ebook, printer, prepress or default)")
            .arg(Value);
    case TOpt::KeyLength:
        // Compared as text and stored as text, so only these exact spellings pass; "0128" is
        // refused although it is the same number.
        if (Value == QLatin1String("40") || Value == QLatin1String("128") ||
            Value == QLatin1String(Aes256KeyLength))
            return once(O.KeyLength, Value);
        return QStringLiteral("the key length is 40, 128 or 256, not '%1'").arg(Value);
    case TOpt::PasswordFile:
        // A single "-" passes as an ordinary value here; crossCheck later makes sure that
        // --files-from does not want standard input too.
        if (Value.isEmpty())
            return QStringLiteral("--password-file needs a file name (\"-\": standard input)");
        return once(O.PasswordFile, Value);
    case TOpt::PasswordEnv:
        // The name of an environment variable cannot contain an equals sign. "--password-env=A=B"
        // arrives here as "A=B", since the parser splits at the first one, and is refused.
        if (Value.isEmpty() || Value.contains(u'='))
            return QStringLiteral("--password-env needs the name of an environment variable");
        return once(O.PasswordEnv, Value);
    case TOpt::ViewPassword:
        // Flags like this one can only be switched on, so repeating them does no harm. Whether a
        // restriction makes sense without a password is left to crossCheck, because the password
        // option may still follow.
        O.Restrictions.ViewPassword = true;
        return {};
    case TOpt::NoPrint:
        O.Restrictions.NoPrint = true;
        return {};
    case TOpt::LowPrint:
        O.Restrictions.LowPrint = true;
        return {};
    case TOpt::NoExtract:
        O.Restrictions.NoExtract = true;
        return {};
    case TOpt::NoEdit:
        O.Restrictions.NoEdit = true;
        return {};
    case TOpt::NoFill:
        O.Restrictions.NoFill = true;
        return {};
    case TOpt::Jobs: {
        bool Ok = false;
        const int N = Value.toInt(&Ok);
        // toInt accepts a leading plus sign, hence the separate test: "4" passes, "+4" does not.
        // "0" fails the lower bound, and a number too large for an int clears Ok instead of
        // wrapping round.
        if (!Ok || N < 1 || N > MaxJobs || Value.startsWith(u'+'))
            return QStringLiteral("--jobs needs a number from 1 to %1, not '%2'")
                .arg(MaxJobs)
                .arg(Value);
        // Assigned without once, so a later --jobs replaces an earlier one: "-j 2 -j 8" leaves 8.
        O.Jobs = N;
        return {};
    }
    case TOpt::Timeout: {
        bool Ok = false;
        const int Seconds = Value.toInt(&Ok);
        // 0 is allowed and means no limit. A negative number does reach this test, because the
        // parser takes the next argument as the value even when it begins with a dash: "--timeout
        // -5" is refused here.
        if (!Ok || Seconds < 0 || Value.startsWith(u'+'))
            return QStringLiteral("--timeout needs a number of seconds (0: no limit), not '%1'")
                .arg(Value);
        O.TimeoutSeconds = Seconds; // the last one given counts, as with --jobs
        return {};
    }
    case TOpt::MemoryPerFile: {
        bool Ok = false;
        const int MiB = Value.toInt(&Ok);
        // Both ends are included: 0 switches the limit off and MaxMemoryPerFileMiB itself is still
        // accepted. The number stays in MiB, as typed.
        if (!Ok || MiB < 0 || MiB > MaxMemoryPerFileMiB || Value.startsWith(u'+'))
            return QStringLiteral("--memory-per-file needs a number of MiB from 0 (no limit) to "
                                  "%1, not '%2'")
                .arg(MaxMemoryPerFileMiB)
                .arg(Value);
        O.MemoryPerFileMiB = MiB; // the last one given counts, as with --timeout
        return {};
    }
    case TOpt::Engine:
        if (Value == QLatin1String("resident"))
            O.Engine = TCliEngine::Resident;
        else if (Value == QLatin1String("process"))
            O.Engine = TCliEngine::Process;
        else
            return QStringLiteral("unknown engine '%1' (resident or process)").arg(Value);
        return {};
    case TOpt::Settings:
        // Only notes the wish, as nothing is loaded during parsing. crossCheck reads this flag to
        // relax the password rule.
        O.UseSettings = true;
        return {};
    case TOpt::Help:
        // Parsing goes on after --help, so a wrong option behind it is still reported as an error;
        // only the rules of crossCheck are skipped.
        O.Help = true;
        return {};
    case TOpt::Version:
        O.Version = true;
        return {};
    case TOpt::Report:
        if (Value != QLatin1String("text") && Value != QLatin1String("json"))
            return QStringLiteral("unknown report '%1' (text or json)").arg(Value);
        // Only the two known words get past the test above, so anything but json means text here.
        // The last one given counts: a text after json switches back.
        O.JsonReport = Value == QLatin1String("json");
        return {};
    case TOpt::FilesFrom:
        if (Value.isEmpty())
            return QStringLiteral("--files-from needs a file name (\"-\": standard input)");
        return once(O.FilesFrom, Value);
    case TOpt::Null:
        // Says how the list is split and so means nothing alone. crossCheck demands --files-from,
        // because that option may come later on the command line.
        O.NullSeparated = true;
        return {};
    case TOpt::Quiet:
        O.Quiet = true;
        return {};
    case TOpt::PdfA:
        O.PdfA = true;
        return {};
    case TOpt::EpsCrop:
        O.EpsCrop = true;
        return {};
    case TOpt::NoAutoRotate:
        O.NoAutoRotate = true;
        return {};
    case TOpt::Gray:
        O.Gray = true;
        return {};
    case TOpt::Linearize:
        O.Linearize = true;
        return {};
    case TOpt::Paper:
        // Stores the name that PaperSizeNamed returns, not the word as typed. Its empty result
        // stands for an unknown size, so a value that names no paper ends in the error below.
        if (const QString Paper = PaperSizeNamed(Value); !Paper.isEmpty())
            return once(O.Paper, Paper);
        return QStringLiteral("unknown paper size '%1' (a4, a3, a5, letter or legal)").arg(Value);
    case TOpt::Watch:
        O.Watch = true;
        return {};
    case TOpt::Merge:
        if (Value.isEmpty())
            return QStringLiteral("--merge needs the name of the PDF file to write");
        return once(O.Merge, Value);
    }
    return {};
}

// Rules between options that no single option can check.
QString crossCheck(const TCliOptions& O) {
    // The rules run from top to bottom and the first one broken gives the message, so a command
    // line with several conflicts reports one at a time. The password rules look at whether an
    // option was given, not at whether its file or variable holds anything.
    if (O.PasswordFile && O.PasswordEnv)
        return QStringLiteral("--password-file and --password-env exclude each other");
    // One forbids printing altogether and the other allows it in low quality, so there is no
    // sensible way to honour both.
    if (O.Restrictions.NoPrint && O.Restrictions.LowPrint)
        return QStringLiteral("--no-print and --low-print exclude each other");
    // Without --settings a restriction cannot work without a password; with
    // it, the stored password may still supply one (checked after loading).
    if (O.Restrictions.Any() && !O.PasswordFile && !O.PasswordEnv && !O.UseSettings)
        return QStringLiteral("restrictions and --view-password need a password "
                              "(--password-file or --password-env)");
    // Sees only what the command line gave. Any() covers --view-password as well, which is kept
    // among the restrictions.
    if (O.PdfA && (O.PasswordFile || O.PasswordEnv || O.Restrictions.Any()))
        return QStringLiteral(
            "--pdfa excludes passwords and restrictions: PDF/A forbids encryption");
    // An empty argument is refused as a whole. The split at semicolons serves the --watch rule:
    // with "a.ps;sub/b.ps" the message names only "sub/b.ps", the part at fault.
    for (const QString& P : O.Patterns) {
        if (P.isEmpty())
            return QStringLiteral("an empty pattern matches no file");
        // Only the source folder is watched, not the folders patterns name.
        for (const QString& Part : P.split(u';'))
            if (O.Watch && Part.contains(u'/'))
                return QStringLiteral("with --watch a pattern names files of the source folder, "
                                      "without a folder part: '%1'")
                    .arg(Part);
    }
    // A list already names its files one by one, so neither patterns nor a source folder would
    // have anything to select.
    if (O.FilesFrom && !O.Patterns.isEmpty())
        return QStringLiteral("patterns and --files-from exclude each other");
    if (O.FilesFrom && O.SourceDir)
        return QStringLiteral("--source and --files-from exclude each other");
    // An option that was not given is an empty optional and compares unequal to "-", so no
    // separate test for its presence is needed.
    if (O.FilesFrom == QLatin1String("-") && O.PasswordFile == QLatin1String("-"))
        return QStringLiteral(
            "--files-from - and --password-file - cannot both read standard input");
    if (O.NullSeparated && !O.FilesFrom)
        return QStringLiteral("--null only applies to --files-from");
    // A watch takes its files from the source folder as they arrive, not from a fixed list.
    if (O.Watch && O.FilesFrom)
        return QStringLiteral("--watch and --files-from exclude each other");
    // A merged PDF needs a run with a last file, which a watch does not have.
    if (O.Watch && O.Merge)
        return QStringLiteral("--watch and --merge exclude each other");
    return {};
}

} // namespace

// Passes on DefaultJobs() unchanged, so the number is decided in one place. The help text
// describes it as one per core.
int DefaultCliJobs() {
    return DefaultJobs();
}

// Args must not contain the program's name: index 0 is parsed like the rest and would become a
// pattern. When Error is not empty, Options holds whatever was stored before the fault and has not
// been through crossCheck, so the caller has to look at Error first.
TCliParse ParseCliArguments(const QStringList& Args) {
    TCliParse R;
    bool OptionsEnded = false;
    for (qsizetype I = 0; I < Args.size() && R.Error.isEmpty(); ++I) {
        const QString& Arg = Args[I];
        // Options and patterns may be mixed in any order. A lone "-" counts as a pattern, and so
        // does an empty argument, which crossCheck then refuses.
        if (OptionsEnded || Arg == QLatin1String("-") || !Arg.startsWith(u'-')) {
            R.Options.Patterns << Arg;
            continue;
        }
        // Only the first "--" is dropped. The test for OptionsEnded stands before this one, so a
        // second "--" becomes a pattern.
        if (Arg == QLatin1String("--")) {
            OptionsEnded = true;
            continue;
        }
        if (Arg.startsWith(QLatin1String("--"))) {
            // Only the first equals sign separates, so a value may contain more of them. In
            // "--dest=a=b" Eq is 6, the name is the 4 characters from position 2, "dest", and the
            // value from position 7 is "a=b". Without an equals sign the length -1 takes the rest
            // of the argument.
            const qsizetype Eq = Arg.indexOf(u'=');
            const QString Name = Arg.mid(2, Eq < 0 ? -1 : Eq - 2);
            const TOptSpec* Spec = findLong(Name);
            if (!Spec) {
                R.Error = QStringLiteral("unknown option '--%1'").arg(Name);
            } else if (!Spec->TakesValue) {
                // Tests for the sign and not for text behind it, so "--quiet=" is refused just
                // like "--quiet=1".
                if (Eq >= 0)
                    R.Error = QStringLiteral("--%1 takes no value").arg(Name);
                else
                    R.Error = apply(R.Options, *Spec, QString());
            } else if (Eq >= 0) {
                // The value may be empty, as in "--gs-dir="; whether that is allowed is for apply
                // to say.
                R.Error = apply(R.Options, *Spec, Arg.mid(Eq + 1));
            } else if (I + 1 < Args.size()) {
                // The next argument is taken whatever it looks like, so "--source --quiet" names a
                // folder called "--quiet". A folder or file whose name begins with a dash can be
                // given this way.
                R.Error = apply(R.Options, *Spec, Args[++I]);
            } else {
                R.Error = QStringLiteral("--%1 needs a value").arg(Name);
            }
            continue;
        }
        // A cluster of short options: flags, then at most one that takes the
        // rest of the cluster or the next argument as its value.
        for (qsizetype C = 1; C < Arg.size() && R.Error.isEmpty(); ++C) {
            // In "-qj4" the first turn sets the quiet flag, and the second finds j, which takes
            // the remaining "4" as its value.
            const TOptSpec* Spec = findShort(Arg[C]);
            if (!Spec) {
                R.Error = QStringLiteral("unknown option '-%1'").arg(Arg[C]);
            } else if (!Spec->TakesValue) {
                R.Error = apply(R.Options, *Spec, QString());
            } else {
                // The short form has no equals sign of its own: "-j=4" passes "=4" to apply, which
                // refuses it as a number. Only when the option ends the cluster does the next
                // argument serve as its value.
                if (C + 1 < Arg.size())
                    R.Error = apply(R.Options, *Spec, Arg.mid(C + 1));
                else if (I + 1 < Args.size())
                    R.Error = apply(R.Options, *Spec, Args[++I]);
                else
                    R.Error = QStringLiteral("-%1 needs a value").arg(Arg[C]);
                // The rest of the cluster was the value. Without this, "-j40" would go on to read
                // "4" as an option and fail as unknown.
                break;
            }
        }
    }
    // A request for help or the version is answered even when other options contradict each other:
    // "--help --no-print --low-print" gives no error.
    if (R.Error.isEmpty() && !R.Options.Help && !R.Options.Version)
        R.Error = crossCheck(R.Options);
    return R;
}

// Joins the arguments with the same separator a user may write inside one, so {"a.ps", "b*.ps"}
// gives "a.ps;b*.ps". The default is filled in here and not by the parser: a "*.ps" already in
// Patterns would make crossCheck refuse any use of --files-from.
QString CliPatternsText(const QStringList& Patterns) {
    return Patterns.isEmpty() ? QStringLiteral("*.ps") : Patterns.join(u';');
}

// The version is joined to the name by the compiler, so VELMORA_VERSION has to be a string
// literal, quotes included.
QString CliVersionText() {
    return QStringLiteral("velmora-cli " VELMORA_VERSION);
}

// One fixed text, with nothing filled in at run time. Option names, defaults and limits are
// repeated by hand, such as the 256 for --jobs where apply tests MaxJobs, so a change to the table
// or a constant has to be made here as well. The quoted German messages and the exit codes
// describe behaviour outside this function and need the same care.
QString CliHelpText() {
    return QStringLiteral(
        "Usage: velmora-cli [OPTION]... [PATTERN]...\n"
        "  or:  velmora-cli [OPTION]... --files-from FILE\n"
        "Convert the PostScript files that match PATTERN in the source folder, or\n"
        "those listed in FILE, to PDF with Ghostscript, as the Velmora window does.\n"
        "\n"
        "PATTERN is a file name or a wildcard (\"*\", \"?\"); several arguments, or \";\"\n"
        "inside one, give several patterns, taken in order. No pattern means \"*.ps\".\n"
        "A file that two patterns match is converted twice. Put \"--\" before patterns\n"
        "that begin with \"-\". Only regular files and links to them are converted;\n"
        "names are matched byte for byte, also those that are not UTF-8.\n"
        "\n"
        "  -g, --gs-dir DIR          Ghostscript folder, holding bin/gs\n"
        "                            (default: the settings file's GsDir with --settings,\n"
        "                            else /usr)\n"
        "  -s, --source DIR          source folder (default: the current folder)\n"
        "  -d, --dest DIR            destination folder (default: beside each source file)\n"
        "  -p, --profile NAME        screen, ebook, printer, prepress or default\n"
        "                            (default: screen)\n"
        "  -k, --key-length 40|128|256\n"
        "                            key length of the encryption: 40 and 128 bits\n"
        "                            RC4, 256 bits AES (default: 128)\n"
        "      --password-file FILE  the PDF password is the first line of FILE\n"
        "                            (\"-\": standard input)\n"
        "      --password-env VAR    the PDF password is the value of environment\n"
        "                            variable VAR\n"
        "      --view-password       the password is needed to open the PDF\n"
        "      --no-print            no printing\n"
        "      --low-print           low-quality printing only\n"
        "      --no-extract          no copying or extraction of text\n"
        "      --no-edit             no editing\n"
        "      --no-fill             no annotations or form filling\n"
        "  -j, --jobs N              convert up to N files at the same time (1 to 256;\n"
        "                            default: one per core)\n"
        "      --timeout SECONDS     stop Ghostscript when one file takes longer than\n"
        "                            SECONDS; that file fails and the run goes on\n"
        "                            (0: no limit; default: 600, or the settings\n"
        "                            file's Timeout with --settings)\n"
        "      --memory-per-file MIB the memory one file may take, in MiB: the check\n"
        "                            and encryption of its PDF and its Ghostscript\n"
        "                            (which gets MIB + 96 MiB of address space); a file\n"
        "                            that needs more fails and the run goes on\n"
        "                            (0: no limit; default: 512, or the settings\n"
        "                            file's MemoryPerFile with --settings)\n"
        "      --engine ENGINE       resident (one Ghostscript per job kept running for\n"
        "                            the whole run, faster) or process (one Ghostscript\n"
        "                            per file); the same results (default: resident)\n"
        "      --settings            take every option not given from the settings file\n"
        "                            of the Velmora window (read, never written)\n"
        "      --files-from FILE     convert the files listed in FILE (\"-\": standard\n"
        "                            input), one per line, instead of the source\n"
        "                            folder's matches; no patterns or --source then\n"
        "  -0, --null                names in the list end with NUL, not a line break\n"
        "      --report text|json    standard output in the German lines (default) or\n"
        "                            as one JSON object per line\n"
        "  -q, --quiet               no \"Datei: \" lines; results and errors stay\n"
        "      --pdfa                write archival PDF/A-2b (sRGB output intent, fonts\n"
        "                            embedded); no password or restriction with it\n"
        "                            (default: off, or the settings file's PdfA with\n"
        "                            --settings)\n"
        "      --eps-crop            an EPS file (.eps, .epsf, .epsi, or an EPS header)\n"
        "                            becomes a page of its bounding box (default: off,\n"
        "                            or the settings file's EpsCrop with --settings)\n"
        "      --no-auto-rotate      keep every page as it is instead of turning it to\n"
        "                            the direction of its text (also AutoRotate=0 in\n"
        "                            the settings file with --settings)\n"
        "      --gray                grey output: every colour becomes a grey level\n"
        "                            (default: off, or the settings file's Gray with\n"
        "                            --settings)\n"
        "      --linearize           write PDFs for fast web view (linearized by\n"
        "                            libqpdf, with the encryption when there is one;\n"
        "                            default: off, or the settings file's Linearize\n"
        "                            with --settings)\n"
        "      --paper NAME          scale every page onto a4, a3, a5, letter or legal\n"
        "                            (default: pages keep their size, A4 where a file\n"
        "                            sets none; or the settings file's Paper with\n"
        "                            --settings)\n"
        "      --watch               keep running: convert the files there, then each\n"
        "                            file that arrives or changes (see below)\n"
        "      --merge FILE.pdf      write all files, in the run's order, into the one\n"
        "                            PDF FILE.pdf (a bookmark and page labels per file)\n"
        "                            instead of a PDF each; a file that fails is left out\n"
        "  -h, --help                show this help and end\n"
        "  -V, --version             show the version and end\n"
        "\n"
        "The password is never taken from the command line itself, since every user\n"
        "can read a program's arguments. With a password the PDF is encrypted (the\n"
        "password is the owner password); without a password there is no encryption,\n"
        "and restrictions or --view-password are refused.\n"
        "\n"
        "Standard output lists \"Datei: \" and the path of each file as it goes to\n"
        "Ghostscript, then the result: \"Keine passenden Dateien gefunden!\" (no file\n"
        "matched), \"Keine Datei konvertiert!\" (files matched, none converted),\n"
        "\"1 Datei konvertiert!\" or \"N Dateien konvertiert!\". For each failed file,\n"
        "standard error shows what Ghostscript reported and\n"
        "\"Datei: PATH konnte nicht in PDF konvertiert werden!\"; when files fail because\n"
        "no file can be made in their destination folder, its message is shown once.\n"
        "A file whose PDF an earlier file of the run (another source) writes fails\n"
        "with \"Datei: PATH hat denselben Namen wie eine frühere Datei dieses Laufs;\n"
        "die PDF-Datei wird nicht überschrieben.\"\n"
        "A destination folder that does not exist or is no folder is reported as\n"
        "\"Zielverzeichnis nicht gefunden: PATH\" before anything is converted.\n"
        "A file that takes longer than --timeout allows is reported as \"Ghostscript hat\n"
        "die Zeitgrenze von N Sekunden überschritten und wurde beendet.\"; an existing\n"
        "PDF of it stays as it was.\n"
        "A file that needs more memory than --memory-per-file allows fails with a\n"
        "message that names the limit, e.g. \"Die Prüfung der PDF-Datei bräuchte mehr\n"
        "als die 512 MiB Speicher, die eine Datei haben darf (MemoryPerFile)!\"\n"
        "A path stays on one line: a line break in a name is written as \\n, a\n"
        "carriage return as \\r, a tab as \\t, other control characters and bytes\n"
        "that are not UTF-8 as \\xNN.\n"
        "When standard error is a terminal, a line there tells how many files are\n"
        "done, how many failed, the time gone and the time left (not with --quiet\n"
        "or --report json).\n"
        "\n"
        "With --report json each file gives, once done and in order,\n"
        "{\"type\":\"file\",\"source\",\"target\",\"result\":\"converted\"|\"failed\",\n"
        "\"pages\",\"bytes\",\"seconds\",\"error\",\"output\"}, and the run ends with\n"
        "{\"type\":\"summary\",\"matched\",\"converted\",\"failed\",\"exit\"}; a name\n"
        "that is not UTF-8 comes also as \"source_b64\"/\"target_b64\" (see the manual).\n"
        "\n"
        "With --watch the program converts the matching files of the source folder,\n"
        "then each one that appears or changes there, once it is complete (closed\n"
        "after writing, moved in, or unchanged for a second; on a network share the\n"
        "folder is listed every 2 seconds). Only that folder is watched: patterns\n"
        "have no folder part. A file written again converts again; one that failed\n"
        "is tried again only after it changes. The program's own PDFs are never\n"
        "taken up. SIGINT, SIGTERM or SIGHUP end the watch once the running\n"
        "conversions are done, with the final line for all its files; a second\n"
        "signal stops those conversions at once, cleanly.\n"
        "\n"
        "Exit status: 0 every matched file converted, 1 some file failed, 2 usage\n"
        "error or destination folder missing, 3 Ghostscript folder missing, 4 no file\n"
        "matched, 130 interrupted. With --watch: 0 or 1 at the end by a signal, 2 when\n"
        "the source folder is missing or is removed, moved or replaced.\n");
}
