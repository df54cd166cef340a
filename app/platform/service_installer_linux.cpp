/*
 * Queries and installs the helper service as a systemd unit by running external programs through
 * QProcess. query runs systemctl show and reads its LoadState and ActiveState lines. install
 * builds the unit text and runs a fixed shell script under pkexec, passing the unit folder, the
 * text, systemctl and the unit name as positional arguments. runas starts a program under pkexec
 * without waiting. Program paths and wait times come from m_options.
 */
#include "platform/service_installer_linux.h"

#include <QProcess>
#include <QString>
#include <QStringList>

namespace velmora::platform {

namespace {

// Runs in the elevated shell. The unit text, folder and systemctl arrive as positional
// arguments, so no part of them is ever parsed as shell code.
constexpr const char* kInstallScript =
    "set -e\n"
    "unit=\"$1/$4\"\n"
    "umask 022\n"
    "printf '%s' \"$2\" > \"$unit.tmp\"\n"
    "mv -f \"$unit.tmp\" \"$unit\"\n"
    "\"$3\" daemon-reload\n"
    "\"$3\" enable \"$4\"\n"
    "\"$3\" restart \"$4\"\n";

QString q(const std::string& s) {
  return QString::fromStdString(s);
}

}  // namespace

ServiceQuery LinuxServiceInstaller::query() {
  ServiceQuery result;
  QProcess process;
  process.start(q(m_options.systemctl), {QStringLiteral("show"), QStringLiteral("--property=LoadState"),
                                         QStringLiteral("--property=ActiveState"), q(unitName())});
  // A start failure fills `error`. A non-zero exit further down leaves `error` empty and reports
  // the service as neither installed nor running.
  if (!process.waitForStarted(m_options.queryWaitMs)) {
    result.error = "systemctl could not be started: " + process.errorString().toStdString();
    return result;
  }
  // A systemctl that does not end in time is killed and given one more second to exit before the
  // error is returned.
  if (!process.waitForFinished(m_options.queryWaitMs)) {
    process.kill();
    process.waitForFinished(1000);
    result.error = "systemctl did not answer";
    return result;
  }
  if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) return result;
  QString load;
  QString active;
  for (const QString& line : QString::fromUtf8(process.readAllStandardOutput()).split(QLatin1Char('\n'))) {
    const QString trimmed = line.trimmed();
    // mid skips the property name and its '=': "LoadState=loaded" gives "loaded".
    if (trimmed.startsWith(QLatin1String("LoadState="))) load = trimmed.mid(10);
    if (trimmed.startsWith(QLatin1String("ActiveState="))) active = trimmed.mid(12);
  }
  // A unit systemctl does not know reports LoadState=not-found. Only "active" counts as running,
  // so states such as "activating" or "failed" do not.
  result.installed = !load.isEmpty() && load != QLatin1String("not-found");
  result.running = result.installed && active == QLatin1String("active");
  return result;
}

ElevatedRun LinuxServiceInstaller::install(bool /*present: restart replaces a present unit*/,
                                           const std::string& helperPath) {
  ElevatedRun run;
  const auto unit = buildSystemdUnit(helperPath);
  if (!unit) {
    run.logLine = "helper service path refused (cannot be written into a unit safely): " + helperPath;
    return run;
  }
  // With sh -c, the word after the script becomes $0 and the next four become $1 to $4: the unit
  // folder, the unit text, systemctl and the unit name.
  const QStringList arguments{
      QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(kInstallScript),
      QStringLiteral("sh"),      q(m_options.unitDir), q(*unit),
      q(m_options.systemctl),    q(unitName())};
  QProcess process;
  process.setProcessChannelMode(QProcess::MergedChannels);
  process.start(q(m_options.pkexec), arguments);
  if (!process.waitForStarted(m_options.queryWaitMs)) {
    run.resultCode = -1;
    run.logLine = runasLogLine("linux", m_options.pkexec, "install " + unitName(), -1) + " (" +
                  process.errorString().toStdString() + ")";
    return run;
  }
  // installWaitMs also covers the password prompt. On timeout pkexec is killed and the run is
  // reported with code -1.
  if (!process.waitForFinished(m_options.installWaitMs)) {
    process.kill();
    process.waitForFinished(1000);
    run.resultCode = -1;
    run.logLine = runasLogLine("linux", m_options.pkexec, "install " + unitName(), -1) + " (no end in time)";
    return run;
  }
  // A crash counts as -1, and only exit code 0 makes the run ok.
  run.resultCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  run.ok = run.resultCode == 0;
  // Output holds stdout and stderr merged, and it is appended to the log line when it is not
  // empty.
  std::string output = process.readAll().trimmed().toStdString();
  run.logLine = runasLogLine("linux", m_options.pkexec, "install " + unitName(), run.resultCode) +
                (output.empty() ? std::string() : " " + output);
  return run;
}

ElevatedRun LinuxServiceInstaller::runas(const std::string& program, const std::string& parameters) {
  ElevatedRun run;
  QStringList arguments{q(program)};
  // The parameters are split by QProcess's own quoting rules, not by a shell, and follow `program`
  // as pkexec's arguments.
  arguments += QProcess::splitCommand(q(parameters));
  run.ok = QProcess::startDetached(q(m_options.pkexec), arguments);
  run.resultCode = run.ok ? 0 : -1;
  run.logLine = runasLogLine("linux", program, parameters, run.resultCode);
  return run;
}

std::unique_ptr<ServiceInstaller> makeServiceInstaller() {
  return std::make_unique<LinuxServiceInstaller>();
}

}  // namespace velmora::platform
