#pragma once
// Other local users for the tests about what one user can do to another's
// run: created on demand when the tests run as root (system users without a
// home or a login, sharing the group "velmora-share"); elsewhere the tests
// that need them are skipped with the reason.
#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

#include <sys/types.h>

namespace velmora::test {

struct OtherUser {
    QString name;
    uid_t uid = 0;
    gid_t gid = 0;      // the user's own group
    gid_t shareGid = 0; // "velmora-share", which every test user is in
    QString home;       // ordinaryUser's; system test users have none
};

// The test user `name` ("velmora-victim", "velmora-attacker", ...), created
// when missing; nothing with `skipReason` set when that is not possible.
std::optional<OtherUser> otherUser(const char* name, QString& skipReason);

// A test user that counts as an ordinary account (an id from the system's
// UID_MIN up, as useradd gives it) whose home is `home`, made for it with
// mode 0755: created when missing, its home moved there when it has
// another. Test programs of every build tree share the user, so hold a
// UserHomesLock for as long as the home is used.
std::optional<OtherUser> ordinaryUser(const char* name, const QString& home, QString& skipReason);

// Held, no other holder on this machine moves an ordinary test user's home.
class UserHomesLock {
public:
    UserHomesLock();
    ~UserHomesLock();
    UserHomesLock(const UserHomesLock&) = delete;
    UserHomesLock& operator=(const UserHomesLock&) = delete;

private:
    int m_fd;
};

// What a function run as another user gave back.
struct UserRun {
    int status = -1; // its return value; -1 when it did not run or crashed
    QByteArray note; // what it wrote into `note`, for failure messages
};

// Runs `fn` in a child process with the user's ids, its groups and umask 022.
// `fn` must not use test assertions: it returns a value and may fill `note`.
UserRun runAs(const OtherUser& user, const std::function<int(QByteArray& note)>& fn);

// The command prefix that runs a program as the user ("setpriv ... --").
QStringList asUser(const OtherUser& user);

// True when the user can reach `path` (every folder on the way searchable).
bool reachable(const OtherUser& user, const QString& path);

} // namespace velmora::test
