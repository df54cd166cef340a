/*
 * Builds a settings page of horizontally scrolling card rows, one section per ProxiesStyle field.
 * build makes every section once. It records each card with its selected predicate in m_cards and
 * collects the icon-style section's widgets in m_listOnly. A press copies the stored style,
 * changes one field and stores the result through write. The store watch then calls refresh, which
 * marks the chosen cards and shows the icon-style section only for the list type.
 */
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

// Binds one field value to a label, an optional icon, a predicate that tests a style for that
// value, and a setter that applies it.
struct Choice {
  QString label;
  std::string icon;  // empty: a text card
  std::function<bool(const ProxiesStyle&)> selected;
  std::function<void(ProxiesStyle&)> apply;
};

// Reads the whole stored style and changes one field of the copy, so every other field is kept
// when it is written back.
void write(const std::function<void(ProxiesStyle&)>& apply) {
  Store& store = globalState().store();
  ProxiesStyle next = store.config().proxiesStyle;
  apply(next);
  store.set<Slice::ProxiesStyleSetting>(next);
}

// Pairs each value of one field, named by a pointer to member, with its predicate and setter.
// Example: sortType with delay selects a style whose sortType is delay and sets it on press.
// Values beyond the icons list get no icon, so the layout and size sections are all text cards.
template <class E>
std::vector<Choice> choices(E ProxiesStyle::*field, std::vector<std::pair<E, QString>> values,
                            std::vector<std::string> icons = {}) {
  std::vector<Choice> out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const E value = values[i].first;
    out.push_back({values[i].second, i < icons.size() ? icons[i] : std::string(),
                   [field, value](const ProxiesStyle& s) { return s.*field == value; },
                   [field, value](ProxiesStyle& s) { s.*field = value; }});
  }
  return out;
}

template <class Cards>
QWidget* cardRow(const std::vector<Choice>& choices, Cards& cards) {
  auto* scroll = new QScrollArea;
  scroll->setFrameShape(QFrame::NoFrame);
  ui::useHorizontalScrollBehavior(scroll);
  scroll->setWidgetResizable(true);
  auto* inner = new QWidget;
  auto* row = new QHBoxLayout(inner);
  row->setContentsMargins(16, 4, 16, 4);
  row->setSpacing(16);
  const ProxiesStyle now = globalState().config().proxiesStyle;
  for (const Choice& c : choices) {
    ui::CommonCard* card;
    // apply is captured by value because the sections vector built in build does not outlive that
    // call.
    auto press = [apply = c.apply] { write(apply); };
    if (c.icon.empty())
      card = new ui::SettingTextCard(c.label, c.selected(now), press);
    else
      card = new ui::SettingInfoCard(ui::Info{c.label, c.icon}, c.selected(now), press);
    card->setAccessibleName(c.label);
    card->setFocusPolicy(Qt::StrongFocus);
    // Each card is recorded with its predicate so that refresh can re-mark it later.
    cards.push_back({card, c.selected});
    row->addWidget(card);
  }
  row->addStretch(1);
  scroll->setWidget(inner);
  // The scroll area is pinned to its content's height plus 8, so the row does not stretch
  // vertically.
  scroll->setFixedHeight(inner->sizeHint().height() + 8);
  return scroll;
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
  build();
  watch(this, globalState().store(), slices({Slice::ProxiesStyleSetting}), [this] { refresh(); });
  refresh();
}

// Hidden headers are skipped, so the icon-style title appears only while the list type is chosen.
QStringList ProxiesSetting::sectionTitles() const {
  QStringList out;
  for (auto* header : findChildren<ui::ListHeader*>())
    if (!header->isHidden()) out << header->objectName();
  return out;
}

// The sections are made once; a change marks the chosen cards and shows or hides the icon
// style, so the card in focus and the scroll position stay where the user left them.
void ProxiesSetting::build() {
  const AppLocalizations l = appLocalizations();
  // The enum value's name is used as the key for the localized label.
  auto byName = [&l](auto value) {
    return l.byName(QString::fromUtf8(enumName(value).data(), int(enumName(value).size())));
  };
  struct Section {
    QString title;
    std::vector<Choice> choices;
  };
  const std::vector<Section> sections{
      {l.style(),
       choices(&ProxiesStyle::type,
               {{ProxiesType::tab, byName(ProxiesType::tab)}, {ProxiesType::list, byName(ProxiesType::list)}},
               {"view_carousel", "view_list"})},
      {l.sort(), choices(&ProxiesStyle::sortType,
                         {{ProxiesSortType::none, l.defaultText()},
                          {ProxiesSortType::delay, l.delay()},
                          {ProxiesSortType::name, l.name()}},
                         {"sort", "network_ping", "sort_by_alpha"})},
      {l.layout(), choices(&ProxiesStyle::layout, {{ProxiesLayout::loose, l.loose()},
                                                   {ProxiesLayout::standard, l.standard()},
                                                   {ProxiesLayout::tight, l.tight()}})},
      {l.size(), choices(&ProxiesStyle::cardType, {{ProxyCardType::expand, byName(ProxyCardType::expand)},
                                                   {ProxyCardType::shrink, byName(ProxyCardType::shrink)},
                                                   {ProxyCardType::min, byName(ProxyCardType::min)}})},
      {l.iconStyle(), choices(&ProxiesStyle::iconStyle, {{ProxiesIconStyle::none, l.none()},
                                                         {ProxiesIconStyle::standard, l.standard()},
                                                         {ProxiesIconStyle::icon, l.onlyIcon()}})}};
  bool first = true;
  for (const Section& s : sections) {
    // The last section is recognised by its address, so the icon-style section must remain last in
    // the list.
    const bool iconStyle = &s == &sections.back();
    for (QWidget* w : ui::generateSection({cardRow(s.choices, m_cards)}, s.title, first, false)) {
      // Each header is named after its section title, which sectionTitles reads back.
      if (auto* header = qobject_cast<ui::ListHeader*>(w)) header->setObjectName(s.title);
      if (iconStyle) m_listOnly.push_back(w);
      m_column->addWidget(w);
    }
    first = false;
  }
  m_column->addStretch(1);
}

void ProxiesSetting::refresh() {
  const ProxiesStyle style = globalState().config().proxiesStyle;
  // Returns early when the style equals the one last applied.
  if (m_shown == style) return;
  m_shown = style;
  for (const auto& [card, selected] : m_cards) {
    const bool chosen = selected(style);
    card->setSelected(chosen);
    card->setAccessibleDescription(chosen ? appLocalizations().selected() : QString());
  }
  // The icon-style section's widgets are visible only when the list type is chosen.
  for (QWidget* w : m_listOnly) w->setVisible(style.type == ProxiesType::list);
}

}  // namespace velmora::views::proxies
