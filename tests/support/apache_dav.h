#pragma once

// A throwaway Apache with mod_dav on a loopback port, serving two WebDAV folders from a
// temporary directory: "/basic" (Basic authentication) and "/digest" (Digest, realm "dav"),
// both for the user "ann" with the password "s3cret". Killed when the object goes.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <unistd.h>

#include "held_port.h"

class ApacheDav {
 public:
  static QString binary() { return QStringLiteral("/usr/sbin/apache2"); }
  static bool installed() { return QFile::exists(binary()); }

  ~ApacheDav() {
    if (server_.state() != QProcess::NotRunning) {
      server_.kill();  // nothing to shut down cleanly
      server_.waitForFinished(5000);
    }
  }

  // Empty when the server answers; else why not.
  QString start() {
    if (!dir_.isValid()) return QStringLiteral("no temporary folder");
    const auto open = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                      QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QFile::setPermissions(dir_.path(), open);
    for (const char* sub : {"www/basic", "www/digest", "lock"}) {
      QDir(dir_.path()).mkpath(QString::fromLatin1(sub));
      QFile::setPermissions(dir_.filePath(QString::fromLatin1(sub)), open);
    }
    write(QStringLiteral("passwd"),
          "ann:{SHA}" + QCryptographicHash::hash("s3cret", QCryptographicHash::Sha1).toBase64() + "\n");
    write(QStringLiteral("digest"),
          "ann:dav:" + QCryptographicHash::hash("ann:dav:s3cret", QCryptographicHash::Md5).toHex() + "\n");
    port_ = heldPort();
    if (port_ == 0) return QStringLiteral("no free port");
    const QByteArray mods = "/usr/lib/apache2/modules/";
    QByteArray conf;
    conf += "ServerRoot \"" + dir_.path().toUtf8() +
            "\"\nServerName 127.0.0.1\nListen 127.0.0.1:" + QByteArray::number(port_) + "\nPidFile \"" +
            dir_.filePath("httpd.pid").toUtf8() + "\"\nErrorLog \"" + dir_.filePath("error.log").toUtf8() +
            "\"\n";
    for (const char* m : {"mpm_prefork", "authn_core", "authn_file", "authz_core", "authz_user", "auth_basic",
                          "auth_digest", "dav", "dav_fs"})
      conf += "LoadModule " + QByteArray(m) + "_module " + mods + "mod_" + m + ".so\n";
    // As root the server must drop to an unprivileged user; the folders above are open to it.
    if (::geteuid() == 0) conf += "User www-data\nGroup www-data\n";
    conf += "DAVLockDB \"" + dir_.filePath("lock/DAVLock").toUtf8() + "\"\nDocumentRoot \"" +
            dir_.filePath("www").toUtf8() + "\"\n";
    conf += "<Directory \"" + dir_.filePath("www/basic").toUtf8() +
            "\">\n Dav On\n AuthType Basic\n AuthName dav\n AuthBasicProvider file\n AuthUserFile \"" +
            dir_.filePath("passwd").toUtf8() + "\"\n Require valid-user\n</Directory>\n";
    conf += "<Directory \"" + dir_.filePath("www/digest").toUtf8() +
            "\">\n Dav On\n AuthType Digest\n AuthName dav\n AuthDigestProvider file\n AuthUserFile \"" +
            dir_.filePath("digest").toUtf8() + "\"\n Require valid-user\n</Directory>\n";
    write(QStringLiteral("httpd.conf"), conf);
    server_.setProcessChannelMode(QProcess::ForwardedChannels);
    server_.start(binary(),
                  {QStringLiteral("-X"), QStringLiteral("-f"), dir_.filePath(QStringLiteral("httpd.conf"))});
    if (!server_.waitForStarted(30000)) return QStringLiteral("apache did not start");
    for (int i = 0; i < 300; ++i) {
      QTcpSocket probe;
      probe.connectToHost(QHostAddress::LocalHost, port_);
      if (probe.waitForConnected(100)) return {};
      QThread::msleep(50);
    }
    return QStringLiteral("apache does not answer");
  }

  // "http://127.0.0.1:<port>/<area>" for the area "basic" or "digest".
  QUrl url(const QString& area) const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/%2").arg(port_).arg(area));
  }
  // Where a file of an area lies on disk.
  QString filePath(const QString& area, const QString& rel) const {
    return dir_.filePath(QStringLiteral("www/%1/%2").arg(area, rel));
  }
  QByteArray errorLog() const {
    QFile log(dir_.filePath(QStringLiteral("error.log")));
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
  }

 private:
  void write(const QString& name, const QByteArray& text) {
    QFile f(dir_.filePath(name));
    if (f.open(QIODevice::WriteOnly)) f.write(text);
  }

  QTemporaryDir dir_;
  QProcess server_;
  quint16 port_ = 0;
};
