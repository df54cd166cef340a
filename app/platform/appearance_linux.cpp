/*
 * Reads the desktop's dark preference and accent colour from the settings portal over D-Bus,
 * falling back field by field to the gsettings command. The text scale comes from gsettings only.
 * Static converters turn raw portal numbers and gsettings texts into AppearanceState fields, and
 * each gives nullopt for anything it does not recognise. watch connects the portal's
 * SettingChanged signal and starts a long-running gsettings monitor; both call the one stored
 * callback. m_portalSilent is shared by read and readPortal to stop further portal calls once one
 * has timed out.
 */
#include "platform/appearance_linux.h"

#include <sys/prctl.h>
#include <unistd.h>
#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QUuid>

#include <cmath>
#include <csignal>

namespace velmora::platform {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kGnomeInterface = QStringLiteral("org.gnome.desktop.interface");

// Read() wraps the value in one variant more than ReadOne(); peel them all.
QVariant unwrap(QVariant v) {
  while (v.userType() == qMetaTypeId<QDBusVariant>()) v = qvariant_cast<QDBusVariant>(v).variant();
  return v;
}

// A value that cannot be read as an unsigned integer gives nullopt, and so does any number other
// than 1 or 2.
std::optional<bool> darkFromVariant(const QVariant& v) {
  bool ok = false;
  const uint value = v.toUInt(&ok);
  return ok ? LinuxAppearance::darkFromPortal(value) : std::nullopt;
}

// The accent arrives as a D-Bus structure of three doubles; any other type or signature means no
// accent.
std::optional<std::uint32_t> accentFromVariant(const QVariant& v) {
  if (v.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const auto arg = qvariant_cast<QDBusArgument>(v);
  if (arg.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
  // The -1 starting values lie outside 0..1, so any component that was not extracted makes
  // accentFromPortal reject the colour.
  double r = -1, g = -1, b = -1;
  arg.beginStructure();
  arg >> r >> g >> b;
  arg.endStructure();
  return LinuxAppearance::accentFromPortal(r, g, b);
}

// A custom address gets its own named connection, so the destructor can disconnect it. The session
// bus is shared and left alone.
QDBusConnection openBus(const QString& address, const QString& name) {
  if (address.isEmpty()) return QDBusConnection::sessionBus();
  return QDBusConnection::connectToBus(address, name);
}

}  // namespace

LinuxAppearance::LinuxAppearance() : LinuxAppearance(Options{}) {}

// A random UUID gives each instance its own connection name, so several instances on custom buses
// do not clash.
LinuxAppearance::LinuxAppearance(Options options)
    : m_options(std::move(options)),
      m_bus(QString()),
      m_connectionName(QStringLiteral("velmora-appearance-") +
                       QUuid::createUuid().toString(QUuid::WithoutBraces)) {
  m_bus = openBus(m_options.busAddress, m_connectionName);
}

LinuxAppearance::~LinuxAppearance() {
  if (m_monitor) {
    // Disconnecting first keeps the monitor's signals from reaching this object while it is
    // destroyed. The wait is bounded at one second.
    m_monitor->disconnect(this);
    m_monitor->kill();
    m_monitor->waitForFinished(1000);
  }
  if (!m_options.busAddress.isEmpty()) QDBusConnection::disconnectFromBus(m_connectionName);
}

std::optional<bool> LinuxAppearance::darkFromPortal(uint value) {
  if (value == 1) return true;
  if (value == 2) return false;
  return std::nullopt;
}

std::optional<bool> LinuxAppearance::darkFromGsettings(const QString& text) {
  // Quotes and surrounding space are stripped, so "'prefer-dark'" and "prefer-dark" both read as
  // dark; "default" gives nullopt.
  const QString t = text.trimmed().remove(QLatin1Char('\''));
  if (t == QLatin1String("prefer-dark")) return true;
  if (t == QLatin1String("prefer-light")) return false;
  return std::nullopt;
}

std::optional<std::uint32_t> LinuxAppearance::accentFromPortal(double r, double g, double b) {
  auto inRange = [](double c) { return std::isfinite(c) && c >= 0.0 && c <= 1.0; };
  if (!inRange(r) || !inRange(g) || !inRange(b)) return std::nullopt;
  // Example: (1.0, 0.5, 0.0) gives bytes 255, 128 (127.5 rounds away from zero) and 0, so the
  // result is 0xffff8000 with full alpha.
  auto byte = [](double c) { return std::uint32_t(std::lround(c * 255.0)); };
  return 0xff000000u | (byte(r) << 16) | (byte(g) << 8) | byte(b);
}

std::optional<std::uint32_t> LinuxAppearance::accentFromName(const QString& text) {
  static const std::pair<const char*, std::uint32_t> names[] = {
      {"blue", 0xff3584e4},   {"teal", 0xff2190a4},   {"green", 0xff3a944a},
      {"yellow", 0xffc88800}, {"orange", 0xffed5b00}, {"red", 0xffe62d42},
      {"pink", 0xffd56199},   {"purple", 0xff9141ac}, {"slate", 0xff6f8396},
  };
  // Same stripping as darkFromGsettings; a name not in the table gives nullopt.
  const QString t = text.trimmed().remove(QLatin1Char('\''));
  for (const auto& [name, argb] : names)
    if (t == QLatin1String(name)) return argb;
  return std::nullopt;
}

std::optional<QVariant> LinuxAppearance::readPortal(const QString& key) {
  // Without a bus, or after a timeout earlier in this read, no call is made at all.
  if (!m_bus.isConnected() || m_portalSilent) return std::nullopt;
  // ReadOne is tried first. Only an UnknownMethod error moves on to the older Read, whose extra
  // variant layer unwrap removes.
  for (const char* method : {"ReadOne", "Read"}) {
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface,
                                                       QString::fromLatin1(method));
    call << kAppearance << key;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, m_options.timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
      return unwrap(reply.arguments().constFirst());
    // A portal that does not answer in time is not asked again during this read.
    if (reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
      m_portalSilent = true;
    // An older portal lacks ReadOne; any other error means no portal or no such key.
    if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<QString> LinuxAppearance::readGsettings(const QString& key) {
  // Runs "gsettings get" in the configured environment and waits at most timeoutMs.
  QProcess p;
  p.setProcessEnvironment(m_options.environment);
  p.start(m_options.gsettings, {QStringLiteral("get"), kGnomeInterface, key});
  // A hung process is killed and briefly waited for before nullopt is returned.
  if (!p.waitForFinished(m_options.timeoutMs)) {
    p.kill();
    p.waitForFinished(500);
    return std::nullopt;
  }
  // A crash or a non-zero exit, such as for an unknown key, counts as no value.
  if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

AppearanceState LinuxAppearance::read() {
  AppearanceState state;
  // The flag is reset on each read, so a portal that timed out before is asked again next time.
  m_portalSilent = false;
  if (const auto v = readPortal(QStringLiteral("color-scheme"))) state.dark = darkFromVariant(*v);
  if (const auto v = readPortal(QStringLiteral("accent-color"))) state.accent = accentFromVariant(*v);
  if (!state.dark)
    if (const auto text = readGsettings(QStringLiteral("color-scheme")))
      state.dark = darkFromGsettings(*text);
  if (!state.accent)
    if (const auto text = readGsettings(QStringLiteral("accent-color"))) state.accent = accentFromName(*text);
  // Only a finite, positive factor is kept. "1.25" gives 1.25, while "0" or unparsable text leaves
  // textScale unset.
  if (const auto text = readGsettings(QStringLiteral("text-scaling-factor"))) {
    bool ok = false;
    const double factor = text->toDouble(&ok);
    if (ok && std::isfinite(factor) && factor > 0) state.textScale = factor;
  }
  return state;
}

void LinuxAppearance::watch(std::function<void()> onChange) {
  // Only the first call subscribes and starts the monitor. Later calls just replace the callback,
  // so neither the signal nor the process is ever doubled.
  const bool first = !m_onChange;
  m_onChange = std::move(onChange);
  if (!first) return;
  if (m_bus.isConnected())
    m_bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                  SLOT(onSettingChanged(QString, QString, QDBusVariant)));
  startGsettingsMonitor();
}

void LinuxAppearance::onSettingChanged(const QString& ns, const QString& key, const QDBusVariant&) {
  // Other namespaces and keys are ignored.
  if (ns == kAppearance && (key == QLatin1String("color-scheme") || key == QLatin1String("accent-color")) &&
      m_onChange)
    m_onChange();
}

// Desktops without the portal still tell gsettings users about changes.
void LinuxAppearance::startGsettingsMonitor() {
  // Parented to this object, so it is deleted along with it.
  m_monitor = new QProcess(this);
  m_monitor->setProcessEnvironment(m_options.environment);
  // The monitor never ends by itself: it must end with the program, also when the program is
  // killed or crashes (its destructor then never runs).
  const pid_t parent = ::getpid();
  // The pid is taken in the parent before the fork; the modifier runs in the child before
  // gsettings starts.
  m_monitor->setChildProcessModifier([parent] {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(0);  // the program died before the request took hold
  });
  // Output is drained and thrown away. Any line, for any key of the interface, triggers the
  // callback, which then rereads everything.
  connect(m_monitor, &QProcess::readyReadStandardOutput, this, [this] {
    m_monitor->readAllStandardOutput();
    if (m_onChange) m_onChange();
  });
  m_monitor->start(m_options.gsettings, {QStringLiteral("monitor"), kGnomeInterface});
}

std::unique_ptr<AppearanceSource> makeAppearanceSource() {
  return std::make_unique<LinuxAppearance>();
}

}  // namespace velmora::platform
