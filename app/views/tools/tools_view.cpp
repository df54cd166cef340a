/*
 * Builds the tools page from the store and the localisations. Each rebuild makes a new content
 * widget and swaps it into the scroll area in place of the old one. A rebuild happens when a key
 * string made from the shown settings changes, and once for each burst of language-change events.
 * The scroll position is kept in a function-level static. It therefore carries over from one
 * rebuild to the next and to any later ToolsView. The helpers in this file build the language
 * options, the row that matches the stored locale, and the disclaimer flow.
 */
#include "views/tools/tools_view.h"

#include <QApplication>
#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/selectors.h"
#include "providers/watch.h"
#include "views/backup/backup_and_recovery.h"
#include "views/config/advanced_config_view.h"
#include "views/config/config_view.h"
#include "views/tools/about_view.h"
#include "views/tools/application_setting_view.h"
#include "views/tools/developer_view.h"
#include "views/tools/hot_key_view.h"
#include "views/tools/theme_view.h"
#include "widgets/focus_order.h"
#include "widgets/icon_glyph.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/list_tile.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

using controller::AppController;

// The scroll position of the page, kept while the program runs (the page storage "tools").
int& storedScroll() {
  // Static storage outlives each ToolsView and is shared by all of them.
  static int value = 0;
  return value;
}

QString byName(std::string_view key) {
  // The pointer and length are passed explicitly, so the view does not need a terminating null.
  return appLocalizations().byName(QString::fromUtf8(key.data(), qsizetype(key.size())));
}

// The five options of the language dialog: "" (the system's language), then the supported ones.
QVariantList localeOptions() {
  // An empty QString is the "Default" option and stands for no stored locale.
  QVariantList out{QString()};
  for (const auto& tag : l10n::supportedLocales()) out << tag.toString();
  return out;
}

// The option marked as current: "" with nothing stored, the stored locale when it is offered,
// else none.
std::optional<QVariant> currentLocaleOption(const std::optional<std::string>& stored) {
  const std::optional<QString> text = stored ? std::optional(QString::fromStdString(*stored)) : std::nullopt;
  const auto tag = l10n::localeForString(text);
  // When no locale is parsed, a stored string that is not blank marks nothing. Nothing stored, or
  // only whitespace, marks "Default".
  if (!tag) return text && !text->trimmed().isEmpty() ? std::nullopt : std::optional<QVariant>(QString());
  const QString name = tag->toString();
  // A parsed locale is marked only when it is among the offered options.
  if (localeOptions().contains(name)) return QVariant(name);
  return std::nullopt;
}

void storeLocale(const std::optional<QVariant>& chosen) {
  // Closing the dialog without a choice leaves the setting alone; "Default" stores none.
  if (!chosen) return;
  const QString name = chosen->toString();
  globalState().store().update<Slice::AppSetting>([&](AppSettingProps s) {
    // An empty choice clears the setting; any other choice is stored as its tag.
    s.locale = name.isEmpty() ? std::nullopt : std::optional(name.toStdString());
    return s;
  });
}

ui::ListItem* pageRow(const QString& title, const std::string& icon, std::function<QWidget*()> page,
                      const QString& subtitle = {}) {
  ui::Delegate delegate;
  // A row given no page builder keeps the default delegate, so it opens nothing.
  if (page) delegate = ui::OpenDelegate{std::move(page), std::nullopt, true, {}};
  auto* row = new ui::ListItem(title, delegate);
  row->setLeading(new ui::IconGlyph(icon));
  if (!subtitle.isEmpty()) row->setSubtitle(subtitle);
  return row;
}

AppController* controller() {
  return globalState().appController<AppController>();
}

QCoro::Task<void> disclaimer() {
  AppController* c = controller();
  // With no controller, the disclaimer is not shown at all.
  if (!c) co_return;
  auto asking = c->showDisclaimer();
  const bool agreed = co_await std::move(asking);
  if (agreed) co_return;
  // Looked up again: the program may have ended while the disclaimer was open.
  c = controller();
  if (!c) co_return;
  auto exiting = c->handleExit();
  co_await std::move(exiting);
}

}  // namespace

QString localeOptionLabel(const QString& locale) {
  return locale.isEmpty() ? appLocalizations().defaultText() : appLocalizations().byName(locale);
}

ToolsView::ToolsView(QWidget* parent) : ui::CommonScaffold(parent) {
  setObjectName(QStringLiteral("toolsView"));
  m_scroll = ui::generateListView({});
  // Every scroll movement is saved, so the next rebuild, or the next ToolsView, starts at the same
  // place.
  connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [](int v) { storedScroll() = v; });
  setBody(m_scroll);
  rebuild();
  // Rebuilt only for what the page shows: the language, the developer mode and the "More" list.
  const auto shownKey = [] {
    // Example key: locale "de", developer mode on and More items A and B give "de+ A B". With no
    // stored locale and the mode off, the key begins "--".
    const Store& s = globalState().store();
    QString key = QString::fromStdString(s.config().appSetting.locale.value_or("-")) +
                  QLatin1Char(s.config().appSetting.developerMode ? '+' : '-');
    for (const auto& item : sel::moreToolsSelectorState(s).navigationItems)
      key += QLatin1Char(' ') + QString::fromUtf8(enumName(item.label).data());
    return key;
  };
  // A change in any of these slices recomputes the key, and only a different key triggers a
  // rebuild.
  watch(this, globalState().store(),
        slices({Slice::AppSetting, Slice::ViewSize, Slice::Profiles, Slice::Groups, Slice::Init}),
        [this, shownKey, key = shownKey()]() mutable {
          const QString next = shownKey();
          if (next == key) return;
          key = next;
          rebuild();
        });
}

void ToolsView::changeEvent(QEvent* event) {
  ui::CommonScaffold::changeEvent(event);
  // While a rebuild is pending, further LanguageChange events in the same burst return here.
  if (event->type() != QEvent::LanguageChange || m_pending) return;
  // Once per change of language, after every widget has heard of it.
  m_pending = true;
  // A zero timer runs the rebuild on a later turn of the event loop, not inside the current event.
  QTimer::singleShot(0, this, [this] {
    m_pending = false;
    rebuild();
  });
}

void ToolsView::rebuild() {
  // The title is set again because the language may have changed.
  setTitle(appLocalizations().tools());
  QList<QWidget*> widgets = moreSection();
  widgets << settingsSection() << otherSection();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 16);
  column->setSpacing(0);
  for (QWidget* w : widgets) column->addWidget(w);
  column->addStretch(1);
  content->setAutoFillBackground(false);
  const int scroll = storedScroll();
  // The scroll value and the focus are read before the swap, because the swap replaces the widgets
  // they belong to.
  QWidget* focused = QApplication::focusWidget();
  // takeWidget gives the old content back to the caller. unique_ptr deletes it when rebuild ends,
  // after carryFocus has used it.
  std::unique_ptr<QWidget> before(m_scroll->takeWidget());
  m_scroll->setWidget(content);
  m_content = content;
  content->adjustSize();
  // adjustSize runs first so the content has its full height. QScrollBar::setValue clamps to the
  // current range, so a short range would cut the stored value.
  m_scroll->verticalScrollBar()->setValue(scroll);
  // The focus, and a dialog opened from a row (the language), stay with the row made anew.
  if (before) ui::carryFocus(before.get(), content, before->isAncestorOf(focused) ? focused : nullptr);
}

QList<QWidget*> ToolsView::moreSection() {
  const auto& l = appLocalizations();
  QList<QWidget*> rows;
  for (const NavigationItem& item : sel::moreToolsSelectorState(globalState().store()).navigationItems) {
    const ViewBuilder builder = item.builder;
    // The builder is copied into the lambda, so the row keeps it after the selector's item list is
    // gone.
    auto* row = pageRow(byName(enumName(item.label)), item.icon,
                        builder ? std::function<QWidget*()>([builder] { return builder(); }) : nullptr,
                        item.description ? byName(*item.description) : QString());
    rows << row;
  }
  return ui::generateSection(rows, l.more(), true);
}

QList<QWidget*> ToolsView::settingsSection() {
  const auto& l = appLocalizations();
  const auto& stored = globalState().config().appSetting.locale;

  // The dialog offers every option, marks the current one, labels each through localeOptionLabel
  // and hands the choice to storeLocale.
  auto* language = new ui::ListItem(
      l.language(),
      ui::OptionsDelegate{l.language(), localeOptions(), currentLocaleOption(stored),
                          [](const QVariant& v) { return localeOptionLabel(v.toString()); }, &storeLocale});
  language->setLeading(new ui::IconGlyph("language"));
  language->setSubtitle(
      l10n::localeSettingLabel(stored ? std::optional(QString::fromStdString(*stored)) : std::nullopt));

  auto* loopback = new ui::ListItem(l.loopback());
  loopback->setLeading(new ui::IconGlyph("lock"));
  loopback->setSubtitle(l.loopbackDesc());
  loopback->setOnTap([] {
    // The coroutine is passed to detach under a name; the tap handler does not wait for it to
    // finish.
    if (AppController* c = controller()) detach(c->runLoopbackTool(), QStringLiteral("loopback"));
  });

  // The order of this list is the order shown on the page.
  const QList<QWidget*> rows{
      language,
      pageRow(
          l.theme(), "style", [] { return new ThemeView; }, l.themeDesc()),
      pageRow(
          l.backupAndRecovery(), "cloud_sync", [] { return new BackupAndRecovery; },
          l.backupAndRecoveryDesc()),
      pageRow(
          l.hotkeyManagement(), "keyboard", [] { return new HotKeyView; }, l.hotkeyManagementDesc()),
      loopback,
      pageRow(
          l.basicConfig(), "edit", [] { return new ConfigView; }, l.basicConfigDesc()),
      pageRow(
          l.advancedConfig(), "build", [] { return new AdvancedConfigView; }, l.advancedConfigDesc()),
      pageRow(
          l.application(), "settings", [] { return new ApplicationSettingView; }, l.applicationDesc()),
  };
  return ui::generateSection(rows, l.settings());
}

QList<QWidget*> ToolsView::otherSection() {
  const auto& l = appLocalizations();
  auto* disclaimerRow = new ui::ListItem(l.disclaimer());
  disclaimerRow->setLeading(new ui::IconGlyph("gavel"));
  disclaimerRow->setOnTap([] { detach(disclaimer(), QStringLiteral("disclaimer")); });
  // The developer row appears only while developer mode is on. That flag is part of the watch key,
  // so turning it on or off rebuilds the page.
  QList<QWidget*> rows{disclaimerRow};
  if (globalState().config().appSetting.developerMode)
    rows << pageRow(l.developerMode(), "developer_board", [] { return new DeveloperView; });
  // The about row always comes last.
  rows << pageRow(l.about(), "info", [] { return new AboutView; });
  return ui::generateSection(rows, l.other());
}

ui::ListItem* ToolsView::row(const QString& title) const {
  // m_content is a QPointer, so it reads as null before the first build or after the content is
  // deleted.
  if (!m_content) return nullptr;
  // This searches every ListItem inside the content and returns the first whose title matches.
  for (auto* item : m_content->findChildren<ui::ListItem*>())
    if (item->tile()->title() == title) return item;
  return nullptr;
}

QStringList ToolsView::shownTexts() const {
  QStringList out;
  if (!m_content) return out;
  auto* column = m_content->layout();
  // Only the column's direct items are read. Stretch items have no widget and yield null, which
  // neither cast accepts.
  for (int i = 0; i < column->count(); ++i) {
    QWidget* w = column->itemAt(i)->widget();
    if (auto* header = qobject_cast<ui::ListHeader*>(w)) out << header->label()->text();
    if (auto* item = qobject_cast<ui::ListItem*>(w)) out << item->tile()->title();
  }
  return out;
}

QWidget* buildToolsView() {
  return new ToolsView;
}

}  // namespace velmora::views
