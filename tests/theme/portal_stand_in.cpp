// Stand-in for the desktop's settings portal: serves org.freedesktop.portal.Settings on a
// given bus. Arguments: --address <bus>, --color-scheme <n>, --accent <r,g,b>, --no-read-one.
// A line "color-scheme <n>" on standard input changes the value and emits SettingChanged.

#include <unistd.h>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QSocketNotifier>
#include <cstdio>

namespace {

// The path, interface and namespace must match exactly in handleMessage. They are reused as the
// signal's path, interface and first argument, so a client that asks for any other namespace gets
// NotFound.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kNamespace = QStringLiteral("org.freedesktop.appearance");

// Registered with SingleNode at kPath, so every call to that path arrives in handleMessage and is
// answered there, with no adaptor or meta-object methods.
class Settings : public QDBusVirtualObject {
 public:
  // colorScheme is served with no range check. readOne set to false makes ReadOne answer
  // UnknownMethod, so only Read works.
  uint colorScheme = 0;
  bool hasAccent = false;
  double accent[3] = {0, 0, 0};
  bool readOne = true;

  // An invalid QVariant means an unknown key or no accent set, and handleMessage turns it into
  // NotFound. The accent goes out as a structure of three doubles: --accent 0.2,0.4,0.6 is served
  // as (0.2, 0.4, 0.6).
  QVariant value(const QString& key) const {
    if (key == QLatin1String("color-scheme")) return QVariant::fromValue(colorScheme);
    if (key == QLatin1String("accent-color") && hasAccent) {
      QDBusArgument arg;
      arg.beginStructure();
      arg << accent[0] << accent[1] << accent[2];
      arg.endStructure();
      return QVariant::fromValue(arg);
    }
    return {};
  }

  // Every branch returns true and sends exactly one reply or error, so each call to the object
  // gets one answer from here. A call must carry two arguments, the namespace and then the key.
  bool handleMessage(const QDBusMessage& m, const QDBusConnection& c) override {
    const bool isRead = m.member() == QLatin1String("Read");
    const bool isReadOne = m.member() == QLatin1String("ReadOne") && readOne;
    if (m.interface() != kInterface || (!isRead && !isReadOne) || m.arguments().size() != 2) {
      c.send(m.createErrorReply(QDBusError::UnknownMethod, QStringLiteral("no such method")));
      return true;
    }
    const QVariant v =
        m.arguments().at(0).toString() == kNamespace ? value(m.arguments().at(1).toString()) : QVariant();
    if (!v.isValid()) {
      c.send(m.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                QStringLiteral("not found")));
      return true;
    }
    // Read wraps the value in one variant more than ReadOne does.
    const QVariant once = QVariant::fromValue(QDBusVariant(v));
    // For color-scheme 1, ReadOne returns a variant holding uint 1, and Read returns a variant
    // holding that variant.
    c.send(m.createReply(isRead ? QVariant::fromValue(QDBusVariant(once)) : once));
    return true;
  }

  // Only Read and SettingChanged are listed, so ReadOne is answered by handleMessage but not
  // advertised.
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.portal.Settings\">"
        "<method name=\"Read\"><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"v\" direction=\"out\"/></method>"
        "<signal name=\"SettingChanged\"><arg type=\"s\"/><arg type=\"s\"/><arg type=\"v\"/></signal>"
        "</interface>");
  }
};

}  // namespace

// The test reads "ready" once the service is registered and "changed" after each signal is sent.
// Closing this program's standard input ends it.
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCommandLineParser parser;
  parser.addOption({QStringLiteral("address"), QStringLiteral("bus address"), QStringLiteral("address")});
  parser.addOption({QStringLiteral("color-scheme"), QStringLiteral("0, 1 or 2"), QStringLiteral("n")});
  parser.addOption({QStringLiteral("accent"), QStringLiteral("r,g,b in 0..1"), QStringLiteral("rgb")});
  parser.addOption({QStringLiteral("no-read-one"), QStringLiteral("only the older Read method")});
  parser.process(app);

  Settings settings;
  // Without --color-scheme the empty value parses to 0.
  settings.colorScheme = parser.value(QStringLiteral("color-scheme")).toUInt();
  settings.readOne = !parser.isSet(QStringLiteral("no-read-one"));
  if (parser.isSet(QStringLiteral("accent"))) {
    const QStringList parts = parser.value(QStringLiteral("accent")).split(QLatin1Char(','));
    settings.hasAccent = parts.size() == 3;
    for (int i = 0; i < 3 && settings.hasAccent; ++i) settings.accent[i] = parts[i].toDouble();
  }

  // The connection goes to the given address, not the user's session bus, so only the test's
  // private daemon sees this service.
  QDBusConnection bus =
      QDBusConnection::connectToBus(parser.value(QStringLiteral("address")), QStringLiteral("portal"));
  // The object is registered before the well-known name is claimed, so it already answers once the
  // name is visible. Any failure exits with 1 before "ready", and the test's waitFor then sees the
  // process end.
  if (!bus.isConnected() || !bus.registerVirtualObject(kPath, &settings, QDBusConnection::SingleNode) ||
      !bus.registerService(QStringLiteral("org.freedesktop.portal.Desktop"))) {
    std::fprintf(stderr, "cannot serve the portal on the bus\n");
    return 1;
  }

  // fgets reads one line of at most 255 characters. On end of input, as when the test closes the
  // write channel, the event loop quits.
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
    char line[256];
    if (!std::fgets(line, sizeof line, stdin)) {
      app.quit();
      return;
    }
    // simplified strips the newline and collapses spaces, so "color-scheme  2\n" becomes two
    // words. Every other line is ignored and gets no reply.
    const QStringList words = QString::fromLocal8Bit(line).simplified().split(QLatin1Char(' '));
    if (words.size() == 2 && words[0] == QLatin1String("color-scheme")) {
      // The value is stored before value() is called, so the signal carries the new scheme and
      // later reads return it too.
      settings.colorScheme = words[1].toUInt();
      QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("SettingChanged"));
      signal << kNamespace << words[0] << QVariant::fromValue(QDBusVariant(settings.value(words[0])));
      bus.send(signal);
      // stdout to a pipe is block-buffered, so without the flush the test would not see "changed"
      // until the program exits.
      std::printf("changed\n");
      std::fflush(stdout);
    }
  });
  std::printf("ready\n");
  std::fflush(stdout);
  return app.exec();
}
