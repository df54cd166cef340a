/*
 * Sets, clears and reads the Linux desktop proxy through two backends. GNOME's settings are
 * changed by running the gsettings tool once per key. KDE's kioslaverc is edited as text in its
 * Proxy Settings group and then replaced whole. makeSystemProxySetting always includes the
 * gsettings backend and adds the kioslaverc one when XDG_CURRENT_DESKTOP names KDE.
 * CombinedProxySetting runs apply and clear on each backend in order and reads the port from the
 * first. Each backend reads back a port only while its stored host is still 127.0.0.1.
 */
#include "platform/system_proxy_linux.h"

#include "base/file_replace.h"

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

namespace velmora::platform {
namespace {

// Bounds both the start and the finish of each gsettings run, so one call may wait up to twice
// this, plus a second after a kill.
constexpr int kProcessLimitMs = 5000;
const QString kHost = QStringLiteral("127.0.0.1");

}  // namespace

// Backslashes are escaped before quotes, so the backslash added for a quote is not doubled again:
// it's becomes 'it\'s'. An empty list gives [].
QString gvariantStringArray(const std::vector<std::string>& entries) {
  QStringList quoted;
  for (const std::string& entry : entries) {
    QString text = QString::fromStdString(entry);
    text.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    text.replace(QLatin1Char('\''), QLatin1String("\\'"));
    quoted << QLatin1Char('\'') + text + QLatin1Char('\'');
  }
  return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

GsettingsProxySetting::GsettingsProxySetting(QString program) : program_(std::move(program)) {}

// Without an output buffer, the error stream is merged into standard output. With one, only
// standard output is read, trimmed of its trailing newline so the mode compares equal to 'manual'.
// The result is true only for a normal exit with code 0.
bool GsettingsProxySetting::run(const QStringList& arguments, QByteArray* output) const {
  QProcess process;
  if (!output) process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(program_, arguments);
  if (!process.waitForStarted(kProcessLimitMs)) return false;
  // A run that outlives the limit is killed, waited on for up to a second, and counts as failed.
  if (!process.waitForFinished(kProcessLimitMs)) {
    process.kill();
    process.waitForFinished(1000);
    return false;
  }
  if (output) *output = process.readAllStandardOutput().trimmed();
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// gsettings prints strings in GVariant text form, so the mode and host are compared with their
// single quotes. The port prints as a bare integer such as 8080, which toInt reads. Any failed
// run, another mode, another host or a port of 0 or less gives no port.
std::optional<int> GsettingsProxySetting::localPort() {
  QByteArray mode;
  QByteArray host;
  QByteArray port;
  const QString http = QStringLiteral("org.gnome.system.proxy.http");
  if (!run({QStringLiteral("get"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode")},
           &mode) ||
      mode != "'manual'")
    return std::nullopt;
  if (!run({QStringLiteral("get"), http, QStringLiteral("host")}, &host) ||
      host != "'" + kHost.toLatin1() + "'")
    return std::nullopt;
  if (!run({QStringLiteral("get"), http, QStringLiteral("port")}, &port)) return std::nullopt;
  bool ok = false;
  const int value = port.toInt(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

bool GsettingsProxySetting::apply(int port, const std::vector<std::string>& bypass) {
  const QString portText = QString::number(port);
  // ok short-circuits: after the first failed run no further keys are set and the mode is never
  // switched to manual, so a half-written setting is not turned on.
  bool ok = true;
  for (const char* scheme : {"http", "https", "socks"}) {
    const QString schema = QStringLiteral("org.gnome.system.proxy.") + QLatin1String(scheme);
    ok = ok && run({QStringLiteral("set"), schema, QStringLiteral("host"), kHost});
    ok = ok && run({QStringLiteral("set"), schema, QStringLiteral("port"), portText});
  }
  ok = ok && run({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"),
                  QStringLiteral("ignore-hosts"), gvariantStringArray(bypass)});
  // The mode last: programs switch over once everything else is in place.
  return ok && run({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
                    QStringLiteral("manual")});
}

// Only the mode is reset. Hosts, ports and ignore-hosts stay as last written, and localPort gives
// none because the mode is no longer 'manual'.
bool GsettingsProxySetting::clear() {
  return run({QStringLiteral("set"), QStringLiteral("org.gnome.system.proxy"), QStringLiteral("mode"),
              QStringLiteral("none")});
}

KioslavercProxySetting::KioslavercProxySetting(QString file) : file_(std::move(file)) {}

QString KioslavercProxySetting::withGroupValues(const QString& text, const QString& group,
                                                const std::vector<std::pair<QString, QString>>& values) {
  QStringList lines = text.split(QLatin1Char('\n'));
  // A trailing newline is dropped before splitting, so the final join plus newline does not grow
  // the text by an empty line on each write.
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  const QString header = QLatin1Char('[') + group + QLatin1Char(']');
  qsizetype start = -1;
  qsizetype end = lines.size();
  // The group runs from its header to the next line starting with [, or to the end. Only the first
  // header with this name counts.
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QString trimmed = lines[i].trimmed();
    if (start < 0) {
      if (trimmed == header) start = i;
    } else if (trimmed.startsWith(QLatin1Char('['))) {
      end = i;
      break;
    }
  }
  // A missing group is appended, after one blank line unless the text is empty or already ends in
  // one. For example, a=1 becomes a=1, an empty line, then [Proxy Settings].
  if (start < 0) {
    if (!lines.isEmpty() && !lines.last().trimmed().isEmpty()) lines << QString();
    lines << header;
    start = lines.size() - 1;
    end = lines.size();
  }
  for (const auto& [key, value] : values) {
    bool found = false;
    for (qsizetype i = start + 1; i < end; ++i) {
      const qsizetype eq = lines[i].indexOf(QLatin1Char('='));
      // Keys match after trimming, and only on lines with = past the first column. The first match
      // is rewritten as key=value without spaces; later duplicates stay as they are.
      if (eq > 0 && lines[i].left(eq).trimmed() == key) {
        lines[i] = key + QLatin1Char('=') + value;
        found = true;
        break;
      }
    }
    if (!found) {
      // After the group's last non-empty line.
      qsizetype at = end;
      while (at > start + 1 && lines[at - 1].trimmed().isEmpty()) --at;
      lines.insert(at, key + QLatin1Char('=') + value);
      // end grows with each insertion, so later keys still search, and insert into, the enlarged
      // group.
      ++end;
    }
  }
  return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// A missing file is read as empty text. One that exists but cannot be opened fails before anything
// is written, so its other groups are not replaced by this group alone.
bool KioslavercProxySetting::write(const std::vector<std::pair<QString, QString>>& values) const {
  QString text;
  QFile in(file_);
  if (in.exists()) {
    if (!in.open(QIODevice::ReadOnly)) return false;
    text = QString::fromUtf8(in.readAll());
  }
  // The configuration directory is created first, as the file may be the first in it.
  QDir().mkpath(QFileInfo(file_).absolutePath());
  const QByteArray bytes = withGroupValues(text, QStringLiteral("Proxy Settings"), values).toUtf8();
  // A non-empty error text from replaceFile counts as failure, and then no signal is sent.
  if (!replaceFile(file_, bytes, WriteFailureNotice::background).isEmpty()) return false;
  // Running KDE programs read the file again on this signal.
  QDBusMessage signal =
      QDBusMessage::createSignal(QStringLiteral("/KIO/Scheduler"), QStringLiteral("org.kde.KIO.Scheduler"),
                                 QStringLiteral("reparseSlaveConfiguration"));
  signal << QString();
  QDBusConnection::sessionBus().send(signal);
  return true;
}

bool KioslavercProxySetting::apply(int port, const std::vector<std::string>& bypass) {
  const QString address = kHost + QLatin1Char(' ') + QString::number(port);
  QStringList exceptions;
  for (const std::string& entry : bypass) exceptions << QString::fromStdString(entry);
  return write({{QStringLiteral("ProxyType"), QStringLiteral("1")},
                {QStringLiteral("httpProxy"), QStringLiteral("http://") + address},
                {QStringLiteral("httpsProxy"), QStringLiteral("http://") + address},
                {QStringLiteral("socksProxy"), QStringLiteral("socks://") + address},
                {QStringLiteral("NoProxyFor"), exceptions.join(QLatin1Char(','))},
                {QStringLiteral("ReversedException"), QStringLiteral("false")}});
}

// Only ProxyType becomes 0; the proxy addresses stay in the file, and localPort then gives none.
bool KioslavercProxySetting::clear() {
  return write({{QStringLiteral("ProxyType"), QStringLiteral("0")}});
}

std::optional<int> KioslavercProxySetting::localPort() {
  QFile in(file_);
  if (!in.open(QIODevice::ReadOnly)) return std::nullopt;
  bool inGroup = false;
  QString type;
  QString http;
  for (const QString& line : QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char('['))) {
      inGroup = trimmed == QLatin1String("[Proxy Settings]");
      continue;
    }
    const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
    if (!inGroup || eq <= 0) continue;
    const QString key = trimmed.left(eq).trimmed();
    if (key == QLatin1String("ProxyType")) type = trimmed.mid(eq + 1).trimmed();
    if (key == QLatin1String("httpProxy")) http = trimmed.mid(eq + 1).trimmed();
  }
  const QString prefix = QStringLiteral("http://") + kHost + QLatin1Char(' ');
  if (type != QLatin1String("1") || !http.startsWith(prefix)) return std::nullopt;
  bool ok = false;
  const int value = http.mid(prefix.size()).toInt(&ok);
  if (!ok || value <= 0) return std::nullopt;
  return value;
}

CombinedProxySetting::CombinedProxySetting(std::vector<std::unique_ptr<SystemProxySetting>> parts)
    : parts_(std::move(parts)) {}

bool CombinedProxySetting::apply(int port, const std::vector<std::string>& bypass) {
  // An empty list counts as failure. Every part is still tried after one fails, because the call
  // comes before && ok.
  bool ok = !parts_.empty();
  for (auto& part : parts_) ok = part->apply(port, bypass) && ok;
  return ok;
}

bool CombinedProxySetting::clear() {
  bool ok = !parts_.empty();
  for (auto& part : parts_) ok = part->clear() && ok;
  return ok;
}

// Only the first part is asked; makeSystemProxySetting puts the gsettings backend there.
std::optional<int> CombinedProxySetting::localPort() {
  if (parts_.empty()) return std::nullopt;
  return parts_.front()->localPort();
}

std::unique_ptr<SystemProxySetting> makeSystemProxySetting() {
  std::vector<std::unique_ptr<SystemProxySetting>> parts;
  parts.push_back(std::make_unique<GsettingsProxySetting>());
  // KDE is matched anywhere in the variable's value, ignoring case.
  if (qEnvironmentVariable("XDG_CURRENT_DESKTOP").contains(QLatin1String("KDE"), Qt::CaseInsensitive)) {
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    parts.push_back(std::make_unique<KioslavercProxySetting>(dir + QStringLiteral("/kioslaverc")));
  }
  return std::make_unique<CombinedProxySetting>(std::move(parts));
}

}  // namespace velmora::platform
