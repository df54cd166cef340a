/*
 * Settings rows bound to the store. Each row builds its delegate from the current config value and
 * rebuilds it when its watched slice changes, so the switch or subtitle also follows changes made
 * elsewhere. Writes go back through store updates. System proxy and bypass domains go into the
 * NetworkSetting slice. TUN enable and stack go through updatePatchClashConfig, whose function
 * receives the current config and returns the changed copy.
 */
#include "views/dashboard/network_items.h"

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/entry_editor.h"

namespace velmora::views::dashboard {

namespace {

Store& settings() {
  return globalState().store();
}

QString stackName(TunStack stack) {
  const auto name = enumName(stack);
  // The enum member's name is used as display text, converted from UTF-8 with its explicit length.
  return QString::fromUtf8(name.data(), qsizetype(name.size()));
}

void setSystemProxy(bool on) {
  settings().update<Slice::NetworkSetting>([on](NetworkProps p) {
    p.systemProxy = on;
    return p;
  });
}

void setTun(bool on) {
  settings().updatePatchClashConfig([on](const ClashConfig& c) -> std::optional<ClashConfig> {
    // Only tun.enable changes; every other field is carried over from the current config.
    ClashConfig next = c;
    next.tun.enable = on;
    return next;
  });
}

}  // namespace

SystemProxyItem::SystemProxyItem(QWidget* parent)
    : ui::ListItem(appLocalizations().systemProxy(), {}, parent) {
  setObjectName(QStringLiteral("systemProxyItem"));
  setSubtitle(appLocalizations().systemProxyDesc());
  refresh();
  watch(this, settings(), slices({Slice::NetworkSetting}), [this] { refresh(); });
}

void SystemProxyItem::refresh() {
  // Each refresh creates a new delegate that carries the current value. Toggling the switch calls
  // setSystemProxy with the new state.
  setDelegate(ui::SwitchDelegate{settings().config().networkProps.systemProxy, &setSystemProxy});
}

BypassDomainItem::BypassDomainItem(QWidget* parent)
    : ui::ListItem(appLocalizations().bypassDomain(), {}, parent) {
  setObjectName(QStringLiteral("bypassDomainItem"));
  setSubtitle(appLocalizations().bypassDomainDesc());
  ui::OpenDelegate open;
  // The editor opens with the list as it is at that moment.
  open.content = [] {
    QStringList items;
    for (const std::string& d : settings().config().networkProps.bypassDomain)
      items << QString::fromStdString(d);
    return new ui::ListInputPage(appLocalizations().bypassDomain(), items);
  };
  open.onChanged = [](ui::RouteResult result) {
    // A result that holds no value stores nothing.
    if (result) BypassDomainItem::store(*result);
  };
  setDelegate(open);
}

void BypassDomainItem::store(const QVariant& result) {
  // The value must have exactly the QStringList type; a value that could be converted but has
  // another type is ignored.
  if (!result.canConvert<QStringList>() || result.typeId() != QMetaType::QStringList) return;
  std::vector<std::string> list;
  for (const QString& d : result.toStringList()) list.push_back(d.toStdString());
  // The new list replaces the old one whole, so an empty list removes every domain.
  settings().update<Slice::NetworkSetting>([&](NetworkProps p) {
    p.bypassDomain = list;
    return p;
  });
}

TunItem::TunItem(QWidget* parent) : ui::ListItem(appLocalizations().tun(), {}, parent) {
  setObjectName(QStringLiteral("tunItem"));
  setSubtitle(appLocalizations().tunDesc());
  refresh();
  watch(this, settings(), slices({Slice::PatchClashConfig}), [this] { refresh(); });
}

void TunItem::refresh() {
  setDelegate(ui::SwitchDelegate{settings().config().patchClashConfig.tun.enable, &setTun});
}

TunStackItem::TunStackItem(QWidget* parent) : ui::ListItem(appLocalizations().stackMode(), {}, parent) {
  setObjectName(QStringLiteral("tunStackItem"));
  refresh();
  watch(this, settings(), slices({Slice::PatchClashConfig}), [this] { refresh(); });
}

void TunStackItem::refresh() {
  const TunStack current = settings().config().patchClashConfig.tun.stack;
  // The subtitle shows the stack currently stored, and it is refreshed with the row.
  setSubtitle(stackName(current));
  ui::OptionsDelegate options;
  options.title = appLocalizations().stackMode();
  // Options are stored as ints and turned back into stacks with TunStack(int). The order in this
  // list is the order shown in the dialog.
  for (TunStack s : {TunStack::gvisor, TunStack::system, TunStack::mixed}) options.options << int(s);
  options.value = int(current);
  options.textBuilder = [](const QVariant& v) { return stackName(TunStack(v.toInt())); };
  options.onChanged = [](std::optional<QVariant> chosen) {
    if (!chosen) return;
    const auto stack = TunStack(chosen->toInt());
    settings().updatePatchClashConfig([stack](const ClashConfig& c) -> std::optional<ClashConfig> {
      ClashConfig next = c;
      next.tun.stack = stack;
      return next;
    });
  };
  setDelegate(options);
}

}  // namespace velmora::views::dashboard
