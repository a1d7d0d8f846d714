#pragma once
// An OpenSSH server of the test's own on 127.0.0.1, for tests that log in
// "remotely" as the user who runs them: host and user keys made afresh in a
// temporary folder, its own sshd_config on a free port, and an ssh client
// configuration in which each of several host names leads to that server.
//
// A session of that server must not see the real home: sshd changes into the
// user's home from the password database and the login shell reads its
// start-up files there. So sshd runs in a private mount namespace in which a
// folder of the build tree is bound over that home; HOME, the working folder
// and everything a session writes below "~" end up in that folder.
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

namespace velmora::test {

class LocalSshd {
public:
    // HostNames: the names the client configuration gives the server.
    explicit LocalSshd(QStringList HostNames);
    ~LocalSshd(); // ends the server and waits for it
    LocalSshd(const LocalSshd&) = delete;
    LocalSshd& operator=(const LocalSshd&) = delete;

    // Starts the server with RemotePath as the sessions' PATH and waits until
    // a login works. False with the reason when this machine cannot (not
    // root, no sshd, no mount namespace, the server does not come up).
    bool start(const QString& RemotePath, QString& WhyNot);

    // The client command line for these host names ("ssh -F <config>").
    QString sshCommand() const;
    // The folder the sessions see as the home, from the test's side, and the
    // path they see it at (the user's home in the password database).
    QString remoteHome() const;
    QString sessionHome() const { return FSessionHome; }
    // What the server wrote to its log (for failure messages).
    QString log() const;

private:
    bool prepare(const QString& RemotePath, QString& WhyNot);
    bool waitForLogin(QString& WhyNot);
    QString path(const QString& Name) const;

    QStringList FHostNames;
    QString FSessionHome;
    QTemporaryDir FDir;
    std::unique_ptr<QProcess> FServer;
};

} // namespace velmora::test
