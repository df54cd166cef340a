/*
 * Helpers for downloads, release notes, versions, file names, network addresses and time text.
 * Content-Disposition parsing runs through headerParameters and ParamReader, prefers a
 * percent-decoded filename* over filename, and reduces either to a bare base name. Version
 * comparison turns each string into major, minor, patch and a build number after '+'. Local
 * address selection ranks interfaces before picking one address.
 */
#include "common/utils.h"

#include <QNetworkInterface>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

#include "base/clock.h"

namespace {

QString twoDigits(long long n) {
  // A zero is prefixed and the last two characters kept: 5 gives "05", 12 gives "12".
  return (QStringLiteral("0") + QString::number(n)).right(2);
}

// One header parameter value: a token or a quoted string (with backslash escapes).
struct ParamReader {
  // The reader holds a reference, so it must not outlive the header string.
  const QString& s;
  qsizetype i = 0;

  void skipSpace() {
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t'))) ++i;
  }
  QString readUntil(const QString& stops) {
    const qsizetype start = i;
    while (i < s.size() && !stops.contains(s[i])) ++i;
    // Trimmed, so " name " reads as "name".
    return s.mid(start, i - start).trimmed();
  }
  QString readValue() {
    skipSpace();
    if (i < s.size() && s[i] == QLatin1Char('"')) {
      ++i;
      QString out;
      while (i < s.size() && s[i] != QLatin1Char('"')) {
        // A backslash takes the next character literally: a\"b reads as a"b; a backslash as the
        // last character is kept.
        if (s[i] == QLatin1Char('\\') && i + 1 < s.size()) ++i;
        out += s[i++];
      }
      if (i < s.size()) ++i;  // closing quote
      // Text between the closing quote and the next ';' is dropped.
      readUntil(QStringLiteral(";"));
      return out;
    }
    return readUntil(QStringLiteral(";"));
  }
};

// Parameters of "value; a=b; c="d"" keyed by lower-cased name (the first one wins).
std::vector<std::pair<QString, QString>> headerParameters(const QString& header) {
  std::vector<std::pair<QString, QString>> params;
  ParamReader r{header};
  // Skips the leading value such as "attachment".
  r.readUntil(QStringLiteral(";"));  // the value itself
  while (r.i < header.size()) {
    // Steps over the ';' that ended the previous value.
    ++r.i;  // ';'
    const QString name = r.readUntil(QStringLiteral("=;")).toLower();
    QString value;
    if (r.i < header.size() && header[r.i] == QLatin1Char('=')) {
      ++r.i;
      value = r.readValue();
    }
    // Parameters without a name are dropped; duplicates are all kept and param() returns the
    // first.
    if (!name.isEmpty()) params.emplace_back(name, value);
  }
  return params;
}

std::optional<QString> param(const std::vector<std::pair<QString, QString>>& params, const QString& name) {
  for (const auto& [k, v] : params)
    if (k == name) return v;
  return std::nullopt;
}

// Strict URI-component decoding: malformed escapes or bytes that are not UTF-8 give none.
std::optional<QString> percentDecode(const QString& text) {
  QByteArray bytes;
  const QByteArray in = text.toUtf8();
  for (qsizetype i = 0; i < in.size(); ++i) {
    if (in[i] != '%') {
      bytes += in[i];
      continue;
    }
    // Two characters must follow '%', so "%4" at the end gives none.
    if (i + 2 >= in.size()) return std::nullopt;
    bool ok = false;
    const int byte = in.mid(i + 1, 2).toInt(&ok, 16);
    // Both characters must be hex digits; the toInt result alone is not relied on for that.
    if (!ok || !std::isxdigit(static_cast<unsigned char>(in[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(in[i + 2])))
      return std::nullopt;
    bytes += static_cast<char>(byte);
    i += 2;
  }
  // The stateless decoder flags invalid UTF-8, so "%FF" gives none.
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString out = decoder.decode(bytes);
  if (decoder.hasError()) return std::nullopt;
  return out;
}

std::optional<QString> baseName(const QString& name) {
  // Keeps the part after the last slash or backslash: "../a/b.txt" gives "b.txt", while "dir/"
  // leaves it empty and gives none.
  const QString base = name.section(QRegularExpression(QStringLiteral("[/\\\\]")), -1);
  if (base.isEmpty() || base == QLatin1String(".") || base == QLatin1String("..")) return std::nullopt;
  return base;
}

long long versionPiece(const QString& piece) {
  // The whole piece must be an optionally signed integer; an empty piece throws.
  static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]+$"));
  bool ok = false;
  const long long n = piece.toLongLong(&ok);
  if (!integer.match(piece).hasMatch() || !ok)
    throw Utils::FormatError(("invalid version number: " + piece).toStdString());
  return n;
}

std::array<long long, 4> versionParts(const QString& version) {
  const qsizetype plus = version.indexOf(QLatin1Char('+'));
  // "1.2.3+45" gives main "1.2.3" and build 45.
  const QString main = plus < 0 ? version : version.left(plus);
  const QStringList pieces = main.split(QLatin1Char('.'));
  std::array<long long, 4> out{0, 0, 0, 0};
  // The first piece is always read, so an empty string throws; pieces after the third are ignored.
  out[0] = versionPiece(pieces.value(0));
  if (pieces.size() > 1) out[1] = versionPiece(pieces[1]);
  if (pieces.size() > 2) out[2] = versionPiece(pieces[2]);
  if (plus >= 0) out[3] = versionPiece(version.mid(plus + 1));
  return out;
}
}  // namespace

namespace Utils {

std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header) {
  if (!header) return std::nullopt;
  const auto params = headerParameters(*header);
  // Only the text after the first "''" is decoded and the charset before it is not checked:
  // "UTF-8''a%20b.txt" gives "a b.txt".
  if (const auto star = param(params, QStringLiteral("filename*"))) {
    const QStringList parts = star->split(QStringLiteral("''"));
    if (parts.size() >= 2) {
      if (const auto decoded = percentDecode(parts[1])) {
        if (auto name = baseName(*decoded)) return name;
      }
    }
  }
  // A filename* that is missing, malformed or reduces to no base name falls through to plain
  // filename.
  if (const auto plain = param(params, QStringLiteral("filename"))) return baseName(*plain);
  return std::nullopt;
}

QStringList parseReleaseBody(const std::optional<QString>& body) {
  if (!body) return {};
  // An item runs to the end of its line; CR and the Unicode line and paragraph separators end a
  // line too (release notes written on Windows use CR LF).
  static const QRegularExpression item(QStringLiteral("- \\s*([^\\n\\r\\x{2028}\\x{2029}]*)"));
  QStringList out;
  auto it = item.globalMatch(*body);
  while (it.hasNext()) {
    const QString text = it.next().captured(1);
    // Items with nothing after the dash are dropped.
    if (!text.isEmpty()) out << text;
  }
  return out;
}

int compareVersions(const QString& a, const QString& b) {
  const auto pa = versionParts(a);
  const auto pb = versionParts(b);
  for (std::size_t i = 0; i < pa.size(); ++i)
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  return 0;
}

QString getBackupFileName() {
  return QStringLiteral("Velmora_backup_") + QString::fromStdString(Clock::nowLocal().show()) +
         QStringLiteral(".zip");
}

QString logFile() {
  return QStringLiteral("Velmora_") + QString::fromStdString(Clock::nowLocal().show()) +
         QStringLiteral(".log");
}

QString generateRandomString() {
  static const QString ascii =
      QStringLiteral("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789");
  auto* random = QRandomGenerator::global();
  // bounded(181) yields 0 to 180, so lengths run from 20 to 200.
  const int length = 20 + static_cast<int>(random->bounded(181));
  QString out;
  out.reserve(length);
  for (int i = 0; i < length; ++i) {
    if (random->bounded(2) == 1)
      out += ascii[static_cast<qsizetype>(random->bounded(62))];
    else
      out += QChar(static_cast<char16_t>(0x4E00 + random->bounded(20902)));
  }
  return out;
}

QString pickLocalIpAddress(std::vector<NetInterface> interfaces) {
  auto rank = [](const NetInterface& i) {
    // Ranks 0 to 3: Wi-Fi with IPv4, Wi-Fi without, other with IPv4, other without.
    return (isWifi(i.name) ? 0 : 2) + (includesIPv4(i.addresses) ? 0 : 1);
  };
  std::stable_sort(interfaces.begin(), interfaces.end(),
                   [&](const NetInterface& a, const NetInterface& b) { return rank(a) < rank(b); });
  for (auto& i : interfaces) {
    // The first interface in rank order that has any address wins.
    if (i.addresses.empty()) continue;
    std::stable_sort(i.addresses.begin(), i.addresses.end(),
                     [](const QHostAddress& a, const QHostAddress& b) {
                       const bool a4 = a.protocol() == QAbstractSocket::IPv4Protocol;
                       const bool b4 = b.protocol() == QAbstractSocket::IPv4Protocol;
                       // IPv4 before IPv6; the stable sort keeps the order otherwise.
                       return a4 && !b4;
                     });
    QHostAddress first = i.addresses.front();
    // Drops the scope ID so an IPv6 address prints without its zone suffix.
    first.setScopeId(QString());
    return first.toString();
  }
  return QString();
}

QString getLocalIpAddress() {
  std::vector<NetInterface> list;
  for (const QNetworkInterface& ni : QNetworkInterface::allInterfaces()) {
    // Loopback and down interfaces are skipped; loopback and link-local addresses are dropped, and
    // interfaces left empty are passed over by pickLocalIpAddress.
    if (ni.type() == QNetworkInterface::Loopback || !(ni.flags() & QNetworkInterface::IsUp)) continue;
    NetInterface entry{ni.humanReadableName(), {}};
    for (const QNetworkAddressEntry& e : ni.addressEntries()) {
      const QHostAddress ip = e.ip();
      if (ip.isLoopback() || ip.isLinkLocal()) continue;
      entry.addresses.push_back(ip);
    }
    list.push_back(std::move(entry));
  }
  return pickLocalIpAddress(std::move(list));
}

QString getTimeText(std::optional<std::int64_t> milliseconds) {
  if (!milliseconds) return QStringLiteral("00:00:00");
  const double s = static_cast<double>(*milliseconds) / 1000.0;
  const auto hours = static_cast<long long>(std::floor(s / 3600));
  // 100 hours or more shows as the cap; otherwise 3,723,000 ms gives 01:02:03.
  if (hours > 99) return QStringLiteral("99:59:59");
  const auto minutes = static_cast<long long>(std::floor(std::fmod(s / 60, 60)));
  const auto seconds = static_cast<long long>(std::floor(std::fmod(s, 60)));
  return twoDigits(hours) + QLatin1Char(':') + twoDigits(minutes) + QLatin1Char(':') + twoDigits(seconds);
}

QString getTimeDifference(const DateTime& moment) {
  const std::int64_t micros =
      std::max<std::int64_t>(0, Clock::nowLocal().toEpochMicros() - moment.toEpochMicros());
  const std::int64_t totalSeconds = micros / 1000000;
  return twoDigits(totalSeconds / 3600) + QLatin1Char(':') + twoDigits(totalSeconds / 60 % 60) +
         QLatin1Char(':') + twoDigits(totalSeconds % 60);
}

std::optional<QLocale> getLocaleForString(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  // "en" gives a language, "en_US" adds a territory, "zh_Hans_CN" a script and territory; more
  // parts give none.
  const QStringList p = text->split(QLatin1Char('_'));
  switch (p.size()) {
    case 1:
      return QLocale(QLocale::codeToLanguage(p[0]));
    case 2:
      return QLocale(QLocale::codeToLanguage(p[0]), QLocale::codeToTerritory(p[1]));
    case 3:
      return QLocale(QLocale::codeToLanguage(p[0]), QLocale::codeToScript(p[1]),
                     QLocale::codeToTerritory(p[2]));
    default:
      return std::nullopt;
  }
}

QKeySequence controlSingleActivator() {
  // Qt maps CTRL to Command on macOS.
  return QKeySequence(Qt::CTRL | Qt::Key_W);
}

}  // namespace Utils

bool isWifi(const QString& interfaceName) {
  const QString n = interfaceName.toLower();
  // Lower-cased substring matches for "wlan" and "wi-fi", plus the exact names "en0" and "eth0".
  return n.contains(QLatin1String("wlan")) || n.contains(QLatin1String("wi-fi")) ||
         n == QLatin1String("en0") || n == QLatin1String("eth0");
}

bool includesIPv4(const std::vector<QHostAddress>& addresses) {
  // False for an empty list.
  return std::any_of(addresses.begin(), addresses.end(),
                     [](const QHostAddress& a) { return a.protocol() == QAbstractSocket::IPv4Protocol; });
}
