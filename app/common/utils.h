#pragma once

#include <qcoro/qcorotask.h>

#include <QHostAddress>
#include <QKeySequence>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "base/date_time.h"
#include "base/ids.h"

// Stateless general helpers (the identifiers Utils::id and Utils::uuidV4 are in ids.h).
namespace Utils {

// The file name of a content-disposition header: "filename*" (charset''percent-encoded)
// first, else "filename"; none when neither gives a name. Only the last path component
// is kept, so a server cannot name a file outside the folder it is saved in.
std::optional<QString> getFileNameForDisposition(const std::optional<QString>& header);

// Every "- <text>" line's text, empty ones dropped.
QStringList parseReleaseBody(const std::optional<QString>& body);

// Thrown for a version piece that is not a decimal integer.
struct FormatError : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};
// major.minor.patch+build, compared as integers: -1, 0 or 1.
int compareVersions(const QString& a, const QString& b);

QString getBackupFileName();  // "Velmora_backup_<yyyy-MM-dd>.zip"
QString logFile();            // "Velmora_<yyyy-MM-dd>.log"

// 20 to 200 characters, each an ASCII letter or digit or a CJK ideograph U+4E00..U+9FA5.
QString generateRandomString();

// One network interface as the local-address choice sees it.
struct NetInterface {
  QString name;
  std::vector<QHostAddress> addresses;
};
// Wireless interfaces first, then those with IPv4; the first interface with an address
// gives its first address (IPv4 first); "" when there is none.
QString pickLocalIpAddress(std::vector<NetInterface> interfaces);
// The same over the machine's interfaces (loopback and link-local addresses left out).
QString getLocalIpAddress();

// "HH:MM:SS" of a duration in milliseconds; none gives "00:00:00", 100 hours and more "99:59:59".
QString getTimeText(std::optional<std::int64_t> milliseconds);
// Time elapsed from `moment` to now, written like getTimeText without its cap.
QString getTimeDifference(const DateTime& moment);

// "zh" / "zh_CN" / "zh_Hant_TW" -> locale; any other number of pieces gives none.
std::optional<QLocale> getLocaleForString(const std::optional<QString>& text);

QKeySequence controlSingleActivator();  // Ctrl+W

// Calls the function and passes its result on.
template <class Fn>
auto handleWatch(Fn fn) -> decltype(fn()) {
  co_return co_await fn();
}

}  // namespace Utils

// Wireless by name: lower-cased name contains "wlan" or "wi-fi", or is "en0" or "eth0".
bool isWifi(const QString& interfaceName);
bool includesIPv4(const std::vector<QHostAddress>& addresses);
