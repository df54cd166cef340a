/*
 * Builds a page of switch rows from a fixed table. Each table entry pairs a title key, a
 * description key and a pointer to a bool member of AppSettingProps. The constructor makes one row
 * per entry and wires each switch to write only its own member through a store update. retranslate
 * fills titles and subtitles by looking the keys up by name. m_rows is filled in table order, so
 * index i of m_rows matches index i of the table.
 */
#include "views/tools/application_setting_view.h"

#include <QEvent>
#include <QScrollArea>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"

namespace velmora::views {

const QList<AppSettingRow>& appSettingRows() {
  // A function-local static built on first use; its order is the display order and the index that
  // retranslate relies on.
  static const QList<AppSettingRow> rows{
      {"minimizeOnExit", "minimizeOnExitDesc", &AppSettingProps::minimizeOnExit},
      {"autoLaunch", "autoLaunchDesc", &AppSettingProps::autoLaunch},
      {"silentLaunch", "silentLaunchDesc", &AppSettingProps::silentLaunch},
      {"autoRun", "autoRunDesc", &AppSettingProps::autoRun},
      {"tabAnimation", "tabAnimationDesc", &AppSettingProps::isAnimateToPage},
      {"logcat", "logcatDesc", &AppSettingProps::openLogs},
      {"autoCloseConnections", "autoCloseConnectionsDesc", &AppSettingProps::closeConnections},
      {"onlyStatisticsProxy", "onlyStatisticsProxyDesc", &AppSettingProps::onlyStatisticsProxy},
      {"autoCheckUpdate", "autoCheckUpdateDesc", &AppSettingProps::autoCheckUpdate},
  };
  return rows;
}

namespace {

// The member pointer lets one helper serve every row: the handler sets s.*field on a copy of the
// settings and stores it.
ui::SwitchDelegate switchOf(bool AppSettingProps::*field, bool value) {
  return ui::SwitchDelegate{value, [field](bool on) {
                              globalState().store().update<Slice::AppSetting>([&](AppSettingProps s) {
                                s.*field = on;
                                return s;
                              });
                            }};
}

}  // namespace

ApplicationSettingView::ApplicationSettingView(QWidget* parent)
    : ui::BaseScaffold(appLocalizations().application(), {}, nullptr, parent) {
  setObjectName(QStringLiteral("applicationSettingView"));
  const Store& store = globalState().store();
  for (const AppSettingRow& r : appSettingRows()) {
    // Each switch starts from the current value of its own field.
    const bool value = store.config().appSetting.*(r.field);
    auto* row = new ui::ListItem(QString(), switchOf(r.field, value));
    m_rows << row;
    // Each row follows its own field alone: a change of another leaves it untouched.
    watch(row, store, slices({Slice::AppSetting}), [row, field = r.field, shown = value]() mutable {
      const bool next = globalState().config().appSetting.*field;
      if (next == shown) return;
      shown = next;
      row->setDelegate(switchOf(field, next));
    });
  }
  // Texts are filled before the section is built from the rows.
  retranslate();
  QList<QWidget*> widgets(m_rows.begin(), m_rows.end());
  setBody(ui::generateListView(ui::generateSection(widgets)));
}

void ApplicationSettingView::retranslate() {
  const auto& l = appLocalizations();
  setTitle(l.application());
  for (int i = 0; i < m_rows.size(); ++i) {
    // appSettingRows()[i] matches m_rows[i] because one loop over the table created the rows.
    m_rows[i]->setTitle(l.byName(QString::fromLatin1(appSettingRows()[i].titleKey)));
    m_rows[i]->setSubtitle(l.byName(QString::fromLatin1(appSettingRows()[i].descKey)));
  }
}

void ApplicationSettingView::changeEvent(QEvent* event) {
  ui::BaseScaffold::changeEvent(event);
  // After a language change, titles and subtitles are looked up again by their keys.
  if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace velmora::views
