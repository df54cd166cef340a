/*
 * Builds the theme page. Each control writes its choice into ThemeProps through writeTheme, which
 * updates the ThemeSetting slice of the store. Each control also redraws itself from the store
 * through follow. follow acts only when the part a control cares about really changed, so a
 * control's own write comes back as one refresh that makes it match the store. ThemeView stacks
 * the mode cards, the colour section, the pure-black switch and the text scale into a scrolling
 * list.
 */
#include "views/tools/theme_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/tools/primary_color_item.h"
#include "views/tools/scale_slider.h"
#include "widgets/card.h"
#include "widgets/disabled_mask.h"
#include "widgets/icon_glyph.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/paint.h"
#include "widgets/setting_card.h"
#include "widgets/switch.h"

namespace velmora::views {

namespace {

void writeTheme(const std::function<void(ThemeProps&)>& change) {
  // update hands in a copy of the stored props. change edits that copy, and the returned value
  // becomes the new stored value.
  globalState().store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    change(p);
    return p;
  });
}

const ThemeProps& props() {
  return globalState().config().themeProps;
}

// Runs refresh after a change of the theme settings that changes `part`.
template <class T>
void follow(QObject* view, T (*part)(), std::function<void()> refresh) {
  watch(view, globalState().store(), slices({Slice::ThemeSetting}),
        [part, refresh = std::move(refresh), shown = part()]() mutable {
          T next = part();
          if (next == shown) return;
          shown = std::move(next);
          refresh();
        });
}

ThemeMode themeModePart() {
  return props().themeMode;
}
bool pureBlackPart() {
  return props().pureBlack;
}
TextScale textScalePart() {
  return props().textScale;
}

}  // namespace

ItemCard::ItemCard(QWidget* content, const QString& label, const std::string& icon, QWidget* parent)
    : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(new ui::InfoHeader(ui::Info{label, icon}, {}, QMargins(0, 0, 0, 0)));
  column->addWidget(content);
}

// ---- theme mode ----

ThemeModeItem::ThemeModeItem(QWidget* parent) : QWidget(parent) {
  const auto& l = appLocalizations();
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(16);
  const QList<std::tuple<ThemeMode, QString, std::string>> modes{
      {ThemeMode::system, l.auto_(), "brightness_auto"},
      {ThemeMode::light, l.light(), "light_mode"},
      {ThemeMode::dark, l.dark(), "dark_mode"},
  };
  for (const auto& [choice, label, icon] : modes) {
    const ThemeMode mode = choice;  // clang 14 cannot capture a structured binding
    // The selection shown at first comes from the store. A tap only writes the new mode; the
    // selection moves later, through follow and refresh.
    auto* card = new ui::SettingInfoCard(ui::Info{label, icon}, props().themeMode == mode, [mode] {
      writeTheme([mode](ThemeProps& p) { p.themeMode = mode; });
    });
    card->setFixedHeight(56);
    card->setAccessibleName(label);
    // m_cards is filled in the same order as modes, and refresh depends on that order.
    m_cards << card;
    row->addWidget(card);
  }
  // The cards keep their own widths, from the start of the row.
  row->addStretch(1);
  follow<ThemeMode>(this, &themeModePart, [this] { refresh(); });
}

void ThemeModeItem::refresh() {
  const ThemeMode modes[] = {ThemeMode::system, ThemeMode::light, ThemeMode::dark};
  // Card i is paired with modes[i], which holds as long as the cards are the three appended in the
  // constructor.
  for (int i = 0; i < m_cards.size(); ++i) m_cards[i]->setSelected(props().themeMode == modes[i]);
}

// ---- text scale ----

TextScaleFactorItem::TextScaleFactorItem(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  m_switch = new ui::ListItem(
      appLocalizations().textScale(),
      ui::SwitchDelegate{props().textScale.enable,
                         [](bool on) { writeTheme([on](ThemeProps& p) { p.textScale.enable = on; }); }});
  m_switch->setLeading(new ui::IconGlyph("text_fields"));
  m_switch->setPadding(QMargins(0, 0, 0, 0));
  column->addWidget(m_switch);
  auto* line = new QWidget;
  auto* row = new QHBoxLayout(line);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(32);
  m_slider = new ScaleSlider;
  m_slider->setAccessibleName(appLocalizations().textScale());
  // The mask wraps the slider, and the mask is the widget placed in the row.
  m_mask = new ui::DisabledMask(m_slider);
  row->addWidget(m_mask, 1);
  m_percent = new QLabel;
  m_percent->setTextFormat(Qt::PlainText);
  m_percent->setFont(ui::textFont(theme::TextRole::bodyLarge));
  // The label is given room for "140%", the widest text the range can show. This keeps the
  // slider's width fixed as the value changes.
  m_percent->setMinimumWidth(m_percent->fontMetrics().horizontalAdvance(QStringLiteral("140%")) + 4);
  row->addWidget(m_percent);
  column->addWidget(line);
  // Every movement is written at once.
  connect(m_slider, &QSlider::valueChanged, this, [this] {
    const double scale = m_slider->scale();
    // The store change that follows calls refresh, which does not move the slider back while it is
    // held down.
    writeTheme([scale](ThemeProps& p) { p.textScale.scale = scale; });
  });
  // Sets the first value and percentage. setScale blocks signals, so building the item writes
  // nothing to the store.
  refresh();
  follow<TextScale>(this, &textScalePart, [this] { refresh(); });
}

QString TextScaleFactorItem::percentText() const {
  return m_percent->text();
}

void TextScaleFactorItem::refresh() {
  const TextScale t = props().textScale;
  // The delegate is replaced only when the switch differs from the store. A change of scale alone
  // therefore leaves the switch row untouched.
  if (m_switch->switchControl()->isChecked() != t.enable)
    m_switch->setDelegate(ui::SwitchDelegate{
        t.enable, [](bool on) { writeTheme([on](ThemeProps& p) { p.textScale.enable = on; }); }});
  // While the slider is pressed, it is the source of the stored value, so it is not set again.
  if (!m_slider->isSliderDown()) m_slider->setScale(t.scale);
  // Off: the slider takes no input and is greyed; the percentage still shows the stored scale.
  m_slider->setEnabled(t.enable);
  m_mask->setDisabledLook(!t.enable);
  m_percent->setText(scalePercent(t.scale));
}

// ---- page ----

ThemeView::ThemeView(QWidget* parent) : ui::BaseScaffold(appLocalizations().theme(), {}, nullptr, parent) {
  setObjectName(QStringLiteral("themeView"));
  const auto& l = appLocalizations();
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(0);
  m_mode = new ThemeModeItem;
  column->addWidget(new ItemCard(m_mode, l.themeMode(), "brightness_6"));
  column->addSpacing(16);
  m_color = new PrimaryColorItem;
  column->addWidget(m_color);
  column->addSpacing(16);
  m_pureBlack = new ui::ListItem(l.pureBlackMode(),
                                 ui::SwitchDelegate{props().pureBlack, [](bool on) {
                                                      writeTheme([on](ThemeProps& p) { p.pureBlack = on; });
                                                    }});
  m_pureBlack->setLeading(new ui::IconGlyph("contrast"));
  m_pureBlack->setPadding(QMargins(0, 0, 0, 0));
  // The switch gets a new delegate carrying the current stored value each time pureBlack changes.
  follow<bool>(m_pureBlack, &pureBlackPart, [this] {
    m_pureBlack->setDelegate(ui::SwitchDelegate{
        props().pureBlack, [](bool on) { writeTheme([on](ThemeProps& p) { p.pureBlack = on; }); }});
  });
  column->addWidget(m_pureBlack);
  column->addSpacing(16);
  m_textScale = new TextScaleFactorItem;
  column->addWidget(m_textScale);
  column->addSpacing(32);
  column->addStretch(1);
  // The whole column becomes one scrolling list. Its scroll bar is always shown.
  auto* list = ui::generateListView({content});
  list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setBody(list);
}

}  // namespace velmora::views
