#include "views/proxies/proxies_setting.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "widgets/list_section.h"
#include "widgets/scroll.h"
#include "widgets/setting_card.h"

namespace velmora::views::proxies {

namespace {

struct Choice {
  QString label;
  std::string icon;  // empty: a text card
  bool selected = false;
  std::function<void(ProxiesStyle&)> apply;
};

void write(const std::function<void(ProxiesStyle&)>& apply) {
  Store& store = globalState().store();
  ProxiesStyle next = store.config().proxiesStyle;
  apply(next);
  store.set<Slice::ProxiesStyleSetting>(next);
}

QWidget* cardRow(const std::vector<Choice>& choices) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  ui::useHorizontalScrollBehavior(scroll);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(16, 4, 16, 4);
  row->setSpacing(16);
  for (const Choice& c : choices) {
    ui::CommonCard* card;
    auto press = [apply = c.apply] { write(apply); };
    if (c.icon.empty())
      card = new ui::SettingTextCard(c.label, c.selected, press);
    else
      card = new ui::SettingInfoCard(ui::Info{c.label, c.icon}, c.selected, press);
    card->setAccessibleName(c.label);
    card->setFocusPolicy(Qt::StrongFocus);
    row->addWidget(card);
  }
  row->addStretch(1);
  scroll->setWidget(inner);
  scroll->setFixedHeight(inner->sizeHint().height() + 8);
  return scroll;
}

template <class E>
std::vector<Choice> choices(E current, E ProxiesStyle::*field, std::vector<std::pair<E, QString>> values,
                            std::vector<std::string> icons = {}) {
  std::vector<Choice> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const E value = values[i].first;
    out.push_back({values[i].second, i < icons.size() ? icons[i] : std::string(), value == current,
                   [field, value](ProxiesStyle& s) { s.*field = value; }});
  }
  return out;
}

}  // namespace

ProxiesSetting::ProxiesSetting(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("proxiesSetting"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  auto* body = new QWidget;
  m_column = new QVBoxLayout(body);
  m_column->setContentsMargins(0, 0, 0, 16);
  m_column->setSpacing(0);
  scroll->setWidget(body);
  outer->addWidget(scroll);
  watch(this, globalState().store(), slices({Slice::ProxiesStyleSetting}), [this] { rebuild(); });
  rebuild();
}

QStringList ProxiesSetting::sectionTitles() const {
  QStringList out;
  for (auto* header : findChildren<ui::ListHeader*>())
    if (!header->isHidden()) out << header->objectName();
  return out;
}

void ProxiesSetting::rebuild() {
  const ProxiesStyle style = globalState().config().proxiesStyle;
  if (m_shown == style) return;
  m_shown = style;
  while (QLayoutItem* item = m_column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const AppLocalizations l = appLocalizations();
  auto byName = [&l](auto value) {
    return l.byName(QString::fromUtf8(enumName(value).data(), int(enumName(value).size())));
  };
  struct Section {
    QString title;
    std::vector<Choice> choices;
  };
  std::vector<Section> sections;
  sections.push_back({l.style(), choices(style.type, &ProxiesStyle::type,
                                         {{ProxiesType::tab, byName(ProxiesType::tab)},
                                          {ProxiesType::list, byName(ProxiesType::list)}},
                                         {"view_carousel", "view_list"})});
  sections.push_back({l.sort(), choices(style.sortType, &ProxiesStyle::sortType,
                                        {{ProxiesSortType::none, l.defaultText()},
                                         {ProxiesSortType::delay, l.delay()},
                                         {ProxiesSortType::name, l.name()}},
                                        {"sort", "network_ping", "sort_by_alpha"})});
  sections.push_back({l.layout(), choices(style.layout, &ProxiesStyle::layout,
                                          {{ProxiesLayout::loose, l.loose()},
                                           {ProxiesLayout::standard, l.standard()},
                                           {ProxiesLayout::tight, l.tight()}})});
  sections.push_back({l.size(), choices(style.cardType, &ProxiesStyle::cardType,
                                        {{ProxyCardType::expand, byName(ProxyCardType::expand)},
                                         {ProxyCardType::shrink, byName(ProxyCardType::shrink)},
                                         {ProxyCardType::min, byName(ProxyCardType::min)}})});
  if (style.type == ProxiesType::list)
    sections.push_back({l.iconStyle(), choices(style.iconStyle, &ProxiesStyle::iconStyle,
                                               {{ProxiesIconStyle::none, l.none()},
                                                {ProxiesIconStyle::standard, l.standard()},
                                                {ProxiesIconStyle::icon, l.onlyIcon()}})});
  bool first = true;
  for (const Section& s : sections) {
    for (QWidget* w : ui::generateSection({cardRow(s.choices)}, s.title, first, false)) {
      if (auto* header = qobject_cast<ui::ListHeader*>(w)) header->setObjectName(s.title);
      m_column->addWidget(w);
    }
    first = false;
  }
  m_column->addStretch(1);
}

}  // namespace velmora::views::proxies
