/*
 * Builds the basic configuration page from rows bound to the configuration. Each watchedRow takes
 * a slice tag, a getter, and a function that fills the row from the getter's value. That function
 * sets the subtitle and installs a new delegate, whose onChanged writes back through
 * updateClashConfig, updateAppSetting or updateNetworkSetting. switchRow does the same for on/off
 * values, and several switches stand for an enum by treating one value as on. generalItems returns
 * the rows with separators, and ConfigView places them in a list view.
 */
#include "views/config/config_view.h"

#include "enum/enum.h"
#include "l10n/l10n.h"
#include "views/config/config_validators.h"
#include "views/config/editor_rows.h"
#include "views/config/port_dialog.h"
#include "views/config/setting_rows.h"
#include "widgets/dialog.h"
#include "widgets/list_section.h"

#include <QScrollArea>

namespace velmora::views {

namespace {

using ui::ListItem;

QString qs(std::string_view s) {
  // The explicit length matters because a string_view need not end with a null character.
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

ListItem* logLevelItem() {
  const auto& l = appLocalizations();
  return watchedRow<LogLevel>(
      "LogLevelItem", l.logLevel(), "info_outlined", Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.logLevel; },
      [](ListItem* row, const LogLevel& level) {
        row->setSubtitle(qs(enumName(level)));
        QVariantList options;
        // Every LogLevel is offered as its int, so the chosen QVariant turns back into the enum
        // through LogLevel(toInt()).
        for (LogLevel v : enumValues<LogLevel>()) options << QVariant(int(v));
        ui::OptionsDelegate d;
        d.title = appLocalizations().logLevel();
        d.options = options;
        d.value = QVariant(int(level));
        d.textBuilder = [](const QVariant& v) { return qs(enumName(LogLevel(v.toInt()))); };
        d.onChanged = [](std::optional<QVariant> v) {
          // A dismissed dialog gives none and leaves the stored level as it is.
          if (!v) return;
          updateClashConfig([&](ClashConfig& c) { c.logLevel = LogLevel(v->toInt()); });
        };
        row->setDelegate(std::move(d));
      });
}

ListItem* uaItem() {
  return watchedRow<std::optional<std::string>>(
      "UaItem", QStringLiteral("UA"), "computer_outlined", Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.globalUa; },
      [](ListItem* row, const std::optional<std::string>& ua) {
        // No stored agent reads as empty text, which is also the value of the Default option.
        const QString current = ua ? QString::fromStdString(*ua) : QString();
        row->setSubtitle(ua ? current : appLocalizations().defaultText());
        // "Default" is the empty text; a stored value that is no preset marks nothing.
        QVariantList options{QVariant(QString())};
        for (const QString& p : uaPresets()) options << QVariant(p);
        ui::OptionsDelegate d;
        d.title = QStringLiteral("UA");
        d.options = options;
        if (!ua || uaPresets().contains(current)) d.value = QVariant(current);
        d.textBuilder = [](const QVariant& v) {
          return v.toString().isEmpty() ? appLocalizations().defaultText() : v.toString();
        };
        d.onChanged = [](std::optional<QVariant> v) {
          // Dismissed: the stored agent stays. The options dialog closes with no value both when
          // dismissed and when the marked option is pressed again; only an option's value writes.
          if (!v) return;
          const QString chosen = v->toString();
          updateClashConfig([&](ClashConfig& c) {
            // Choosing Default, which is the empty text, sets globalUa back to none rather than
            // storing an empty string.
            c.globalUa = chosen.isEmpty() ? std::nullopt : std::optional<std::string>(chosen.toStdString());
          });
        };
        row->setDelegate(std::move(d));
      });
}

ListItem* keepAliveIntervalItem() {
  const auto& l = appLocalizations();
  return watchedRow<std::int64_t>(
      "KeepAliveIntervalItem", l.keepAliveIntervalDesc(), "timer_outlined", Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.keepAliveInterval; },
      [](ListItem* row, const std::int64_t& seconds) {
        const auto& l = appLocalizations();
        // The subtitle is the stored number followed by the unit, for example "30 seconds".
        row->setSubtitle(QString::number(seconds) + QLatin1Char(' ') + l.seconds());
        ui::InputDelegate d;
        d.title = l.keepAliveIntervalDesc();
        d.value = QString::number(seconds);
        d.suffixText = l.seconds();
        // Reset puts the interval back to 30.
        d.resetValue = QStringLiteral("30");
        d.validator = validateKeepAliveInterval;
        d.onChanged = [](std::optional<QString> text) {
          if (!text) return;
          // The validator has already accepted the text, so this parse only turns it into a
          // number. A failed parse writes nothing.
          const auto value = parseWholeInteger(*text);
          if (!value) return;
          // Zero and negative values pass validateKeepAliveInterval and are stored exactly as
          // given.
          updateClashConfig([&](ClashConfig& c) { c.keepAliveInterval = *value; });
        };
        row->setDelegate(std::move(d));
      });
}

ListItem* testUrlItem() {
  const auto& l = appLocalizations();
  return watchedRow<std::string>(
      "TestUrlItem", l.testUrl(), "timeline", Slice::AppSetting,
      [](const Config& c) { return c.appSetting.testUrl; },
      [](ListItem* row, const std::string& url) {
        row->setSubtitle(QString::fromStdString(url));
        ui::InputDelegate d;
        d.title = appLocalizations().testUrl();
        d.value = QString::fromStdString(url);
        d.resetValue = qs(kDefaultTestUrl);
        d.validator = validateTestUrl;
        d.onChanged = [](std::optional<QString> text) {
          if (!text) return;
          // The text is stored as typed, once validateTestUrl has accepted it.
          updateAppSetting([&](AppSettingProps& s) { s.testUrl = text->toStdString(); });
        };
        row->setDelegate(std::move(d));
      });
}

ListItem* portItem() {
  return watchedRow<std::int64_t>(
      "PortItem", appLocalizations().port(), "adjust_outlined", Slice::PatchClashConfig,
      [](const Config& c) { return c.patchClashConfig.mixedPort; },
      [](ListItem* row, const std::int64_t& port) {
        row->setSubtitle(QString::number(port));
        // This row gets no delegate: tapping it opens PortDialog, and the subtitle shows only the
        // mixed port.
        row->setOnTap([row] { PortDialog::open(row); });
      });
}

ListItem* hostsItem() {
  return mapEditorRow(
      "HostsItem", QStringLiteral("Hosts"), appLocalizations().hostsDesc(), "view_list_outlined",
      Slice::PatchClashConfig, [](const Config& c) { return c.patchClashConfig.hosts; },
      [](TextMap map) { updateClashConfig([&](ClashConfig& c) { c.hosts = std::move(map); }); });
}

}  // namespace

QList<QWidget*> generalItems() {
  const auto& l = appLocalizations();
  const QList<QWidget*> rows{
      logLevelItem(),
      uaItem(),
      keepAliveIntervalItem(),
      testUrlItem(),
      portItem(),
      hostsItem(),
      switchRow(
          "Ipv6Item", QStringLiteral("IPv6"), l.ipv6Desc(), "water_outlined", Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.ipv6; },
          [](bool on) { updateClashConfig([&](ClashConfig& c) { c.ipv6 = on; }); }),
      switchRow(
          "AllowLanItem", l.allowLan(), l.allowLanDesc(), "device_hub", Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.allowLan; },
          [](bool on) { updateClashConfig([&](ClashConfig& c) { c.allowLan = on; }); }),
      switchRow(
          "UnifiedDelayItem", l.unifiedDelay(), l.unifiedDelayDesc(), "compress_outlined",
          Slice::PatchClashConfig, [](const Config& c) { return c.patchClashConfig.unifiedDelay; },
          [](bool on) { updateClashConfig([&](ClashConfig& c) { c.unifiedDelay = on; }); }),
      switchRow(
          "AppendSystemDNSItem", l.appendSystemDns(), l.appendSystemDnsTip(), "dns_outlined",
          Slice::NetworkSetting, [](const Config& c) { return c.networkProps.appendSystemDns; },
          [](bool on) { updateNetworkSetting([&](NetworkProps& n) { n.appendSystemDns = on; }); }),
      switchRow(
          "FindProcessItem", l.findProcessMode(), l.findProcessModeDesc(), "polymer_outlined",
          Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.findProcessMode == FindProcessMode::always; },
          [](bool on) {
            // The switch shows on only for FindProcessMode::always. Any other stored mode shows as
            // off, and turning the switch off always writes off.
            updateClashConfig([&](ClashConfig& c) {
              c.findProcessMode = on ? FindProcessMode::always : FindProcessMode::off;
            });
          }),
      switchRow(
          "TcpConcurrentItem", l.tcpConcurrent(), l.tcpConcurrentDesc(), "double_arrow_outlined",
          Slice::PatchClashConfig, [](const Config& c) { return c.patchClashConfig.tcpConcurrent; },
          [](bool on) { updateClashConfig([&](ClashConfig& c) { c.tcpConcurrent = on; }); }),
      switchRow(
          "GeodataLoaderItem", l.geodataLoader(), l.geodataLoaderDesc(), "memory", Slice::PatchClashConfig,
          [](const Config& c) { return c.patchClashConfig.geodataLoader == GeodataLoader::memconservative; },
          [](bool on) {
            updateClashConfig([&](ClashConfig& c) {
              // Only memconservative counts as on, and turning the switch off writes standard.
              c.geodataLoader = on ? GeodataLoader::memconservative : GeodataLoader::standard;
            });
          }),
      switchRow(
          "ExternalControllerItem", l.externalController(), l.externalControllerDesc(), "api_outlined",
          Slice::PatchClashConfig,
          [](const Config& c) {
            return c.patchClashConfig.externalController == ExternalControllerStatus::open;
          },
          [](bool on) {
            updateClashConfig([&](ClashConfig& c) {
              // Only open counts as on, and turning the switch off writes close.
              c.externalController = on ? ExternalControllerStatus::open : ExternalControllerStatus::close;
            });
          }),
  };
  // Separators go between the rows here, so ConfigView passes the list straight to the list view.
  return separated(rows);
}

ConfigView::ConfigView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("ConfigView"));
  setTitle(appLocalizations().basicConfig());
  // The whole body is the list view of generalItems, built once when the page is constructed.
  setBody(ui::generateListView(generalItems()));
}

}  // namespace velmora::views
