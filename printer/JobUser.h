#pragma once
// Who a print job is converted for, and the switch of the process to that
// user. A job names its user, and cupsd has checked the name (the queue's
// policy asks for an authenticated sender), but the backend still decides
// whom it converts for: only ordinary accounts of the password database,
// and, where it does not run as root, only its own user.
#include <QByteArray>
#include <QString>

#include <sys/types.h>

// The ids of ordinary accounts as /etc/login.defs gives them.
struct TUidRange {
    uid_t Min = 1000;
    uid_t Max = 60000;
};

// UID_MIN and UID_MAX of the text of a login.defs file; the defaults for
// what it does not set (or sets to no number).
TUidRange ParseLoginDefs(const QByteArray& Text);
// The range of this system (/etc/login.defs; the defaults without it).
TUidRange SystemUidRange();

// A user of the password database.
struct TJobAccount {
    QByteArray Name;
    uid_t Uid = 0;
    gid_t Gid = 0;
    QString Home; // as the password database gives it, never the environment's HOME
};

// The account of the job's user UserName. False with Error set (German, for
// the job's message) for a name the database does not know, a system account
// (an id outside Range), and, when the process does not run as root, any
// user other than its own.
bool ResolveJobAccount(const QByteArray& UserName, const TUidRange& Range, TJobAccount& Account,
                       QString& Error);

// Makes the process Account's: as root its groups (initgroups), group and
// user (all three ids, so nothing can switch back); in every case no new
// privileges for any child (no set-ID program), a file-creation mask of 077,
// and an environment of its own (HOME from the database, no variable of
// cupsd's). False with Error set when a step fails: the job must then not go on.
bool BecomeJobUser(const TJobAccount& Account, QString& Error);
