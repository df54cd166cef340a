/*
 * Builds the texts of a connection entry: the one-line title and subtitle of its list row, and the
 * ordered label/value rows of its detail, each taken from the entry and its metadata.
 */
#include "views/connection/tracker_info_text.h"

#include "base/num.h"
#include "l10n/l10n.h"

namespace velmora::views {

namespace {
QString q(const std::string& s) {
  return QString::fromStdString(s);
}

QString withPort(const std::string& address, const std::string& port) {
  return port.empty() ? q(address) : q(address) + QLatin1Char(':') + q(port);
}
}  // namespace

QString trackerTitle(const TrackerInfo& info) {
  return q(info.desc());
}

QString trackerSubtitle(const TrackerInfo& info, const DateTime& now) {
  // Parts are joined by " · "; the progress text and its separator are left out when empty, so the
  // traffic always comes last.
  QString out = ageText(lastUpdateTimeDesc(info.start, now)) + QStringLiteral(" · ");
  const std::string progress = info.progressText();
  if (!progress.empty()) out += q(progress) + QStringLiteral(" · ");
  out += q(Traffic{double(info.upload), double(info.download)}.desc());
  return out;
}

std::vector<DetailRow> detailRows(const TrackerInfo& info) {
  const auto& l = appLocalizations();
  const Metadata& m = info.metadata;
  std::vector<DetailRow> rows;
  auto add = [&rows](QString label, QString value) { rows.push_back({std::move(label), std::move(value)}); };
  // Engine times are read into UTC; people read their own clock.
  add(l.creationTime(), q(info.start.toLocal().showFull()));
  QString process = q(m.process);
  // A non-zero uid follows the process in parentheses, as "curl(501)"; with no process and uid 0
  // the row is left out.
  if (m.uid != 0) process += QStringLiteral("(%1)").arg(m.uid);
  if (!process.isEmpty()) add(l.process(), process);
  add(l.networkType(), q(m.network));
  // A rule payload, when present, follows the rule in parentheses.
  add(l.rule(), info.rulePayload.empty() ? q(info.rule)
                                         : QStringLiteral("%1(%2)").arg(q(info.rule), q(info.rulePayload)));
  if (!m.host.empty()) add(l.host(), q(m.host));
  if (!m.sourceIP.empty()) add(l.source(), withPort(m.sourceIP, m.sourcePort));
  if (!m.destinationIP.empty()) add(l.destination(), withPort(m.destinationIP, m.destinationPort));
  add(l.upload(), q(traffic(double(info.upload)).show()));
  add(l.download(), q(traffic(double(info.download)).show()));
  if (!m.destinationGeoIP.empty()) {
    QStringList codes;
    for (const auto& c : m.destinationGeoIP) codes << q(c);
    add(l.destinationGeoIP(), codes.join(QLatin1Char(' ')));
  }
  if (!m.destinationIPASN.empty()) add(l.destinationIPASN(), q(m.destinationIPASN));
  if (m.dnsMode) add(l.dnsMode(), q(std::string(enumName(*m.dnsMode))));
  if (!m.specialProxy.empty()) add(l.specialProxy(), q(m.specialProxy));
  if (!m.specialRules.empty()) add(l.specialRules(), q(m.specialRules));
  if (!m.remoteDestination.empty()) add(l.remoteDestination(), q(m.remoteDestination));
  // The chains row always ends the list, with an empty value and the chains flag set.
  rows.push_back({l.proxyChains(), QString(), true});
  return rows;
}

}  // namespace velmora::views
