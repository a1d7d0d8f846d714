/*
 * Decides which account a print job is converted for and turns the process into that account. The
 * id range limits the account lookup, and the lookup's result supplies the ids and the new
 * environment for the switch. Range and lookup leave the process as it is; a switch made from root
 * cannot be undone, so whatever needs the old rights must come before it.
 */
#include "printer/JobUser.h"

#include "common/NativePath.h"
#include "common/SystemCalls.h"

#include <QFile>
#include <QList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <grp.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool parseId(const QByteArray& Text, uid_t& Id) {
    bool Ok = false;
    // Base 0 also takes hexadecimal and octal, so 0x3e8 reads as 1000. The value 0xffffffff is
    // refused because as a uid_t it is -1, which setresuid takes as "leave unchanged".
    const qulonglong Value = Text.toULongLong(&Ok, 0);
    if (!Ok || Value > 0xfffffffeULL)
        return false;
    Id = uid_t(Value);
    return true;
}

QString quoted(const QByteArray& Name) {
    return QStringLiteral("\u201e%1\u201c").arg(QString::fromUtf8(Name));
}

QString systemError(int Errno) {
    return SystemErrorText(Errno);
}

// The environment a conversion needs, nothing of cupsd's: its HOME is the
// spool's temporary folder, TMPDIR a folder the user may not write.
void setOwnEnvironment(const TJobAccount& Account) {
    // Read before the environment is cleared, and put back only when not empty, so an unset
    // variable stays unset.
    const QByteArray Asan = qgetenv("ASAN_OPTIONS");
    const QByteArray Ubsan = qgetenv("UBSAN_OPTIONS");
    ::clearenv();
    ::setenv("HOME", EncodePath(Account.Home).constData(), 1);
    ::setenv("USER", Account.Name.constData(), 1);
    ::setenv("LOGNAME", Account.Name.constData(), 1);
    ::setenv("PATH", "/usr/local/bin:/usr/bin:/bin", 1);
    ::setenv("LANG", "C.UTF-8", 1);
    if (!Asan.isEmpty())
        ::setenv("ASAN_OPTIONS", Asan.constData(), 1);
    if (!Ubsan.isEmpty())
        ::setenv("UBSAN_OPTIONS", Ubsan.constData(), 1);
}

} // namespace

TUidRange ParseLoginDefs(const QByteArray& Text) {
    TUidRange Range;
    for (QByteArray Line : Text.split('\n')) {
        // Tabs and runs of blanks become single spaces, so a name and its number split into
        // exactly two words however they are aligned.
        Line = Line.simplified();
        if (Line.startsWith('#'))
            continue;
        const QList<QByteArray> Words = Line.split(' ');
        if (Words.size() < 2)
            continue;
        uid_t Id = 0;
        if (Words[0] == "UID_MIN" && parseId(Words[1], Id))
            Range.Min = Id;
        else if (Words[0] == "UID_MAX" && parseId(Words[1], Id))
            Range.Max = Id;
    }
    return Range;
}

TUidRange SystemUidRange() {
    QFile Defs(QStringLiteral("/etc/login.defs"));
    if (!Defs.open(QIODevice::ReadOnly))
        return {};
    return ParseLoginDefs(Defs.read(1 << 20));
}

bool ResolveJobAccount(const QByteArray& UserName, const TUidRange& Range, TJobAccount& Account,
                       QString& Error) {
    // Entry's strings point into Buffer, so they are copied into Account before this returns.
    std::vector<char> Buffer(16384);
    passwd Entry{};
    passwd* Found = nullptr;
    const int Status = UserName.isEmpty() ? ENOENT
                                          : ::getpwnam_r(UserName.constData(), &Entry,
                                                         Buffer.data(), Buffer.size(), &Found);
    // For a name without an entry getpwnam_r may return 0 and leave Found null, so both are
    // checked.
    if (Status != 0 || Found == nullptr) {
        Error = QStringLiteral("Unbekannter Benutzer %1: der Auftrag wird nicht gedruckt.")
                    .arg(quoted(UserName));
        return false;
    }
    if (Found->pw_uid < Range.Min || Found->pw_uid > Range.Max) {
        Error = QStringLiteral("%1 ist ein Systemkonto: für Systemkonten werden keine PDF-Dateien "
                               "erstellt.")
                    .arg(quoted(UserName));
        return false;
    }
    if (::geteuid() != 0 && Found->pw_uid != ::getuid()) {
        Error =
            QStringLiteral("Dieser Drucker läuft unter einem anderen Benutzer und erstellt "
                           "PDF-Dateien nur für diesen; der Auftrag von %1 wird nicht gedruckt.")
                .arg(quoted(UserName));
        return false;
    }
    if (Found->pw_dir == nullptr || Found->pw_dir[0] != '/') {
        Error = QStringLiteral("Der Benutzer %1 hat kein Heimatverzeichnis.").arg(quoted(UserName));
        return false;
    }
    Account.Name = QByteArray(Found->pw_name);
    Account.Uid = Found->pw_uid;
    Account.Gid = Found->pw_gid;
    Account.Home = DecodePath(QByteArray(Found->pw_dir));
    return true;
}

bool BecomeJobUser(const TJobAccount& Account, QString& Error) {
    if (::geteuid() == 0) {
        // The order matters: setting the groups needs root's rights, which are gone after
        // setresuid. The chain stops at the first failure, perhaps with the groups already
        // changed, so the process may then be a mix of both accounts.
        if (::initgroups(Account.Name.constData(), Account.Gid) != 0 ||
            ::setresgid(Account.Gid, Account.Gid, Account.Gid) != 0 ||
            ::setresuid(Account.Uid, Account.Uid, Account.Uid) != 0) {
            Error = QStringLiteral("Der Wechsel zum Benutzer %1 ist fehlgeschlagen: %2")
                        .arg(quoted(Account.Name), systemError(errno));
            return false;
        }
        // All six ids are read back, and setuid(0) has to fail: if it succeeded, root could still
        // be regained.
        uid_t R = 0, E = 0, S = 0;
        gid_t GR = 0, GE = 0, GS = 0;
        if (::getresuid(&R, &E, &S) != 0 || ::getresgid(&GR, &GE, &GS) != 0 || R != Account.Uid ||
            E != Account.Uid || S != Account.Uid || GR != Account.Gid || GE != Account.Gid ||
            GS != Account.Gid || ::setuid(0) == 0) {
            Error = QStringLiteral("Der Wechsel zum Benutzer %1 ist unvollständig geblieben.")
                        .arg(quoted(Account.Name));
            return false;
        }
    }
    // Children inherit this through fork and execve, and it cannot be cleared again.
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        Error = QStringLiteral("Der Druckauftrag kann nicht abgesichert werden: %1")
                    .arg(systemError(errno));
        return false;
    }
    ::umask(077);
    setOwnEnvironment(Account);
    return true;
}
