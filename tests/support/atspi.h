#pragma once

// A small client of the desktop's accessibility tree (AT-SPI over D-Bus), as a screen reader
// or an automation tool sees a running program: the nodes of one process, their names, roles,
// states, texts and places on screen, and their actions. Blocking calls; the test process is
// not the program, so waiting here keeps nothing of the program's from running.

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QRect>
#include <QTest>

#include <functional>
#include <optional>

namespace atspi {

// One accessible object: the bus name of its process and its object path.
struct Node {
  QString bus;
  QString path;
  bool valid() const { return !bus.isEmpty(); }
  bool operator==(const Node&) const = default;
};

// The states this client reads (AT-SPI's numbering).
enum State : int {
  checked = 4,
  editable = 7,
  enabled = 8,
  focused = 12,
  selected = 23,
  sensitive = 24,
  showing = 25,
  visible = 30,
};

struct Reference {
  QString bus;
  QDBusObjectPath path;
};

inline QDBusArgument& operator<<(QDBusArgument& a, const Reference& r) {
  a.beginStructure();
  a << r.bus << r.path;
  a.endStructure();
  return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, Reference& r) {
  a.beginStructure();
  a >> r.bus >> r.path;
  a.endStructure();
  return a;
}

struct Extents {
  int x = 0, y = 0, w = 0, h = 0;
};
inline QDBusArgument& operator<<(QDBusArgument& a, const Extents& e) {
  a.beginStructure();
  a << e.x << e.y << e.w << e.h;
  a.endStructure();
  return a;
}
inline const QDBusArgument& operator>>(const QDBusArgument& a, Extents& e) {
  a.beginStructure();
  a >> e.x >> e.y >> e.w >> e.h;
  a.endStructure();
  return a;
}

}  // namespace atspi

Q_DECLARE_METATYPE(atspi::Reference)
Q_DECLARE_METATYPE(QList<atspi::Reference>)
Q_DECLARE_METATYPE(atspi::Extents)

namespace atspi {

constexpr const char* kAccessible = "org.a11y.atspi.Accessible";
constexpr const char* kRootPath = "/org/a11y/atspi/accessible/root";

class Client {
 public:
  // Connects to the accessibility bus of the session bus; empty when connected, else why not.
  QString connect() {
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<Extents>();
    QDBusMessage ask =
        QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                       QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusReply<QString> address = QDBusConnection::sessionBus().call(ask, QDBus::Block, 20000);
    if (!address.isValid()) return QStringLiteral("no accessibility bus: ") + address.error().message();
    bus_ = QDBusConnection::connectToBus(address.value(), QStringLiteral("journeys-a11y"));
    if (!bus_.isConnected()) return QStringLiteral("cannot connect to ") + address.value();
    return {};
  }

  // The root of the process `pid`, once it has joined the bus.
  Node application(qint64 pid, int timeoutMs = 60000) {
    QDeadlineTimer deadline(timeoutMs);
    do {
      const QStringList names = bus_.interface()->registeredServiceNames().value();
      for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char(':'))) continue;
        const QDBusReply<uint> owner = bus_.interface()->servicePid(name);
        if (owner.isValid() && qint64(owner.value()) == pid) {
          const Node root{name, QString::fromLatin1(kRootPath)};
          if (childCount(root) > 0) return root;
        }
      }
      QTest::qWait(100);
    } while (!deadline.hasExpired());
    return {};
  }

  QString name(const Node& n) { return property(n, kAccessible, "Name").toString(); }
  QString description(const Node& n) { return property(n, kAccessible, "Description").toString(); }
  int childCount(const Node& n) { return property(n, kAccessible, "ChildCount").toInt(); }
  QString role(const Node& n) { return call(n, kAccessible, "GetRoleName").value(0).toString(); }

  QList<Node> children(const Node& n) {
    const QVariantList out = call(n, kAccessible, "GetChildren");
    QList<Node> nodes;
    if (out.isEmpty()) return nodes;
    const auto refs = qdbus_cast<QList<Reference>>(out[0].value<QDBusArgument>());
    for (const Reference& r : refs) nodes << Node{r.bus, r.path.path()};
    return nodes;
  }

  Node parent(const Node& n) {
    const QVariant v = property(n, kAccessible, "Parent");
    const auto ref = qdbus_cast<Reference>(v.value<QDBusArgument>());
    return Node{ref.bus, ref.path.path()};
  }

  quint64 states(const Node& n) {
    const QVariantList out = call(n, kAccessible, "GetState");
    if (out.isEmpty()) return 0;
    const auto words = qdbus_cast<QList<uint>>(out[0].value<QDBusArgument>());
    quint64 bits = 0;
    for (int i = 0; i < words.size() && i < 2; ++i) bits |= quint64(words[i]) << (32 * i);
    return bits;
  }
  bool has(const Node& n, State s) { return (states(n) >> s) & 1u; }

  // On-screen rectangle (screen coordinates).
  QRect extents(const Node& n) {
    const QVariantList out =
        call(n, "org.a11y.atspi.Component", "GetExtents", {QVariant::fromValue(uint(0))});
    if (out.isEmpty()) return {};
    const auto e = qdbus_cast<Extents>(out[0].value<QDBusArgument>());
    return QRect(e.x, e.y, e.w, e.h);
  }

  QString text(const Node& n) {
    return call(n, "org.a11y.atspi.Text", "GetText", {QVariant(0), QVariant(-1)}).value(0).toString();
  }
  // The length of the text, also of a field that shows it masked.
  int characterCount(const Node& n) { return property(n, "org.a11y.atspi.Text", "CharacterCount").toInt(); }
  bool setText(const Node& n, const QString& text) {
    return call(n, "org.a11y.atspi.EditableText", "SetTextContents", {text}).value(0).toBool();
  }
  double value(const Node& n) { return property(n, "org.a11y.atspi.Value", "CurrentValue").toDouble(); }

  QStringList actions(const Node& n) {
    QStringList names;
    const int count = property(n, "org.a11y.atspi.Action", "NActions").toInt();
    for (int i = 0; i < count; ++i)
      names << call(n, "org.a11y.atspi.Action", "GetName", {QVariant(i)}).value(0).toString();
    return names;
  }
  // Runs the named action (Qt calls the default one "Press" or "SetFocus"...).
  bool act(const Node& n, const QString& action) {
    const int index = actions(n).indexOf(action);
    if (index < 0) return false;
    return call(n, "org.a11y.atspi.Action", "DoAction", {QVariant(index)}).value(0).toBool();
  }

  // A node as text for failure messages: role "name".
  QString describe(const Node& n) { return role(n) + QStringLiteral(" \"") + name(n) + QLatin1Char('"'); }

  using Match = std::function<bool(const Node&)>;

  // The first node under `root` (breadth first) that `match` accepts; only showing nodes and
  // their children are searched unless `hidden`.
  Node find(const Node& root, const Match& match, bool hidden = false) {
    QList<Node> queue{root};
    for (int i = 0; i < queue.size() && i < 20000; ++i) {
      const Node n = queue[i];
      if (i > 0 && !hidden && !has(n, showing)) continue;
      if (i > 0 && match(n)) return n;
      queue << children(n);
    }
    return {};
  }
  QList<Node> findAll(const Node& root, const Match& match, bool hidden = false) {
    QList<Node> queue{root}, found;
    for (int i = 0; i < queue.size() && i < 20000; ++i) {
      const Node n = queue[i];
      if (i > 0 && !hidden && !has(n, showing)) continue;
      if (i > 0 && match(n)) found << n;
      queue << children(n);
    }
    return found;
  }

  // A matcher of the accessible name (exact) and, when given, the role name.
  Match named(const QString& name, const QString& role = {}) {
    return [this, name, role](const Node& n) {
      return this->name(n) == name && (role.isEmpty() || this->role(n) == role);
    };
  }

  // Waits until `match` finds a node, polling; an invalid node after `timeoutMs`.
  Node waitFor(const Node& root, const Match& match, int timeoutMs = 30000) {
    QDeadlineTimer deadline(timeoutMs);
    for (;;) {
      const Node n = find(root, match);
      if (n.valid() || deadline.hasExpired()) return n;
      QTest::qWait(150);
    }
  }

  // Every showing node under `root` as an indented outline, for failure messages and tests
  // being written.
  QString dump(const Node& root, int depth = 0) {
    QString out = QString(depth * 2, QLatin1Char(' ')) + describe(root) + QLatin1Char('\n');
    if (depth > 40) return out;
    for (const Node& child : children(root))
      if (has(child, showing)) out += dump(child, depth + 1);
    return out;
  }

  QDBusConnection& bus() { return bus_; }

 private:
  QVariantList call(const Node& n, const char* iface, const char* method, const QVariantList& args = {}) {
    QDBusMessage m =
        QDBusMessage::createMethodCall(n.bus, n.path, QLatin1String(iface), QLatin1String(method));
    m.setArguments(args);
    const QDBusMessage reply = bus_.call(m, QDBus::Block, 20000);
    if (reply.type() != QDBusMessage::ReplyMessage) return {};
    return reply.arguments();
  }
  QVariant property(const Node& n, const char* iface, const char* prop) {
    const QVariantList out =
        call(n, "org.freedesktop.DBus.Properties", "Get", {QLatin1String(iface), QLatin1String(prop)});
    if (out.isEmpty()) return {};
    return out[0].value<QDBusVariant>().variant();
  }

  QDBusConnection bus_{QString()};
};

}  // namespace atspi
