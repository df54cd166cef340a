#pragma once

// The real program on a user's road: `Velmora` started as `make run` starts it (the sample
// profile, the stand-in engine beside it, its data folder in a temporary home), seen through
// the accessibility tree and driven by real input events (xdotool) on the X server of
// journey_session.sh. What reached the engine is read from its record file.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>

#include <nlohmann/json.hpp>

#include "../support/atspi.h"
#include "../support/held_port.h"

namespace journey {

using json = nlohmann::ordered_json;

inline QString sourcePath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_SOURCE_DIR") + QLatin1Char('/') + rel;
}
inline QString binaryPath(const QString& rel) {
  return qEnvironmentVariable("VELMORA_BINARY_DIR") + QLatin1Char('/') + rel;
}

inline QByteArray readFile(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Runs a tool to its end; its exit code (-1 when it did not run or end in time).
inline int runTool(const QString& program, const QStringList& args, QByteArray* out = nullptr,
                   int timeoutMs = 30000) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(program, args);
  if (!p.waitForStarted(10000) || !p.waitForFinished(timeoutMs)) {
    p.kill();
    p.waitForFinished(2000);
    return -1;
  }
  if (out) *out = p.readAll().trimmed();
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A desktop setting as gsettings prints it ("'none'", "'127.0.0.1'", "7890").
inline QString gsetting(const QString& schema, const QString& key) {
  QByteArray out;
  runTool(QStringLiteral("gsettings"), {QStringLiteral("get"), schema, key}, &out);
  return QString::fromUtf8(out);
}

// Real input through the X server (XTEST), as a user's mouse and keyboard give it.
inline void clickAt(QPoint p, int button = 1) {
  runTool(QStringLiteral("xdotool"),
          {QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(p.x()),
           QString::number(p.y()), QStringLiteral("click"), QString::number(button)});
}
inline void typeText(const QString& text) {
  runTool(QStringLiteral("xdotool"),
          {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), text});
}
inline void pressKeys(const QString& keys) {
  runTool(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
}

// The whole screen (window manager, tray and every window) into build/screenshots/.
inline QString screenshot(const QString& name) {
  const QString path = binaryPath(QStringLiteral("screenshots/journey_%1.png").arg(name));
  QDir().mkpath(QFileInfo(path).absolutePath());
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen || !screen->grabWindow(0).save(path)) qWarning() << "no screenshot" << path;
  return path;
}

// The stand-in engine's record: every request it received, in order.
inline QList<json> requests(const QString& recordPath, const std::string& method = {}) {
  QList<json> out;
  for (const QByteArray& line : readFile(recordPath).split('\n')) {
    const json j = json::parse(line.constData(), line.constData() + line.size(), nullptr, false);
    if (j.is_object() && (method.empty() || j.value("method", std::string()) == method)) out << j;
  }
  return out;
}

// One start of the real program over a home folder; the folder outlives the process, so a
// later start (or a second instance) sees what the first left.
class Program {
 public:
  // `home`: the user's home folder (XDG folders inside it).
  explicit Program(const QString& home) : home_(home) {
    env_ = QProcessEnvironment::systemEnvironment();
    env_.insert(QStringLiteral("HOME"), home_);
    env_.insert(QStringLiteral("XDG_DATA_HOME"), home_ + QStringLiteral("/.local/share"));
    env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_ + QStringLiteral("/.config"));
    env_.insert(QStringLiteral("XDG_CACHE_HOME"), home_ + QStringLiteral("/.cache"));
    env_.insert(QStringLiteral("VELMORA_SAMPLE_PROFILE"),
                sourcePath(QStringLiteral("samples/sample-profile.yaml")));
    env_.insert(QStringLiteral("TESSARIC_RECORD"), recordPath());
    env_.insert(QStringLiteral("VELMORA_UPDATE_URL"), QStringLiteral("http://127.0.0.1:9/"));
    env_.insert(QStringLiteral("VELMORA_IP_URL"), QStringLiteral("http://127.0.0.1:9/"));
    env_.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env_.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    env_.remove(QStringLiteral("VELMORA_DATA_DIR"));
    env_.remove(QStringLiteral("TESSARIC_SCENARIO"));
    env_.remove(QStringLiteral("VELMORA_SMOKE_SCREENSHOT"));
    process_.setProcessChannelMode(QProcess::SeparateChannels);
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(10000);
    }
  }

  QProcessEnvironment& env() { return env_; }
  QString home() const { return home_; }
  // The program's data folder (as `make run` has it: the XDG data folder's "Velmora").
  QString dataDir() const { return home_ + QStringLiteral("/.local/share/Velmora"); }
  QString recordPath() const { return home_ + QStringLiteral("/engine-record.jsonl"); }
  QList<json> engineRequests(const std::string& method = {}) const { return requests(recordPath(), method); }
  QProcess& process() { return process_; }
  qint64 pid() const { return process_.processId(); }

  bool start(const QStringList& args = {}) {
    process_.setProcessEnvironment(env_);
    process_.start(binaryPath(QStringLiteral("bin/Velmora")), args);
    return process_.waitForStarted(20000);
  }

  // Another start of the same program for the same user (a second instance); its exit code.
  int startAgain(const QStringList& args, int timeoutMs = 30000) {
    QProcess second;
    second.setProcessEnvironment(env_);
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(binaryPath(QStringLiteral("bin/Velmora")), args);
    if (!second.waitForStarted(20000) || !second.waitForFinished(timeoutMs)) return -1;
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : 128 + second.exitCode();
  }

  // Waits for the end; the exit code, or 128 + the signal for a crash, or -1 when still running.
  int waitForExit(int timeoutMs = 30000) {
    if (!process_.waitForFinished(timeoutMs)) return -1;
    if (process_.exitStatus() == QProcess::CrashExit) return 128 + process_.exitCode();
    return process_.exitCode();
  }
  QByteArray output() {
    said_ += process_.readAllStandardError();
    said_ += process_.readAllStandardOutput();
    return said_;
  }

 private:
  QString home_;
  QProcessEnvironment env_;
  QProcess process_;
  QByteArray said_;
};

}  // namespace journey
