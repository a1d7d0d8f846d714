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
};

// The test user `name` ("velmora-victim", "velmora-attacker", ...), created
// when missing; nothing with `skipReason` set when that is not possible.
std::optional<OtherUser> otherUser(const char* name, QString& skipReason);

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
