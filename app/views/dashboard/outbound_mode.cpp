/*
 * Two tiles that switch the outbound mode among rule, global and direct. OutboundModeTile lists
 * one radio row per mode, all sharing a RadioGroup. OutboundModeV2Tile shows a segmented tab bar
 * with a coloured strip below it. Both send the user's choice to the app controller's changeMode.
 * Both watch the PatchClashConfig slice and set their shown value from the stored mode, so changes
 * made elsewhere appear too. modeColor and modeTextColor pick theme colours for each mode, with
 * fallbacks when a container colour is invalid.
 */
#include "views/dashboard/outbound_mode.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "common/presentation.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/dashboard/dashboard_layout.h"
#include "widgets/card.h"
#include "widgets/list_item.h"
#include "widgets/list_tile.h"
#include "widgets/outline.h"
#include "widgets/tab_bar.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

namespace {

void changeMode(Mode mode) {
  // With no controller, the choice is dropped.
  if (auto* c = globalState().appController<controller::AppController>()) c->changeMode(mode);
}

Mode currentMode() {
  return globalState().config().patchClashConfig.mode;
}

double modeTextScale() {
  auto* t = theme::Theme::current();
  // Returns 1.0 when no theme is current.
  return t ? t->textScale() : 1.0;
}

// The strip under the segmented switch, in the mode colour at half opacity. It is the card's
// bottom edge: it follows the card's rounded corners and covers its outline there, which would
// otherwise show through the half-transparent colour as a grey line under it, and its square
// corners would stick out of the card.
class ModeStrip : public QWidget {
 public:
  explicit ModeStrip(QWidget* parent = nullptr) : QWidget(parent) {}
  void setMode(Mode mode) {
    m_mode = mode;
    update();
  }
  QColor color() const { return opacity50(modeColor(theme::colorScheme(this), m_mode)); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Outside a card, the strip simply fills its own rectangle.
    const ui::CommonCard* card = ui::CommonCard::of(this);
    if (!card) {
      p.fillRect(rect(), color());
      return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    // The card's rectangle is mapped into the strip's coordinates. Intersecting the card's rounded
    // outline with the strip's band clips the strip's bottom corners to the card's shape.
    const QRectF cardRect(mapFrom(card, QPointF(0, 0)), QSizeF(card->size()));
    QPainterPath band;
    band.addRect(QRectF(rect()));
    const QPainterPath area =
        ui::roundedRectPath(cardRect, card->topRadius(), card->bottomRadius()).intersected(band);
    // The card fill is painted first and the half-opaque mode colour over it, so the blend is made
    // with the card's colour and not with whatever lies beneath.
    p.fillPath(area, card->colors().fill);
    p.fillPath(area, color());
  }

 private:
  Mode m_mode = Mode::rule;
};

}  // namespace

const std::vector<Mode>& outboundModes() {
  static const std::vector<Mode> modes{Mode::rule, Mode::global, Mode::direct};
  return modes;
}

QString modeLabel(Mode mode) {
  const auto name = enumName(mode);
  return appLocalizations().byName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

QColor modeColor(const theme::ColorScheme& s, Mode mode) {
  switch (mode) {
    case Mode::rule:
      // An invalid secondary container falls back to secondary. Global takes its colour from the
      // common theme, and direct has no fallback.
      return s.secondaryContainer.isValid() ? s.secondaryContainer : s.secondary;
    case Mode::global:
      return CommonTheme(s.dark, s.primaryContainer, s.secondaryContainer, modeTextScale())
          .darken3PrimaryContainer();
    case Mode::direct:
      return s.tertiaryContainer;
  }
  // This line is reached only for a value outside the three listed cases.
  return s.secondaryContainer;
}

QColor modeTextColor(const theme::ColorScheme& s, Mode mode) {
  switch (mode) {
    case Mode::rule:
      return s.onSecondaryContainer.isValid() ? s.onSecondaryContainer : s.onSecondary;
    case Mode::global:
      return s.onPrimaryContainer.isValid() ? s.onPrimaryContainer : s.onPrimary;
    case Mode::direct:
      return s.onTertiaryContainer;
  }
  return s.onSecondaryContainer;
}

OutboundModeTile::OutboundModeTile(QWidget* parent) : DashboardTile(DashboardWidget::outboundMode, parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 4, 0, 8);
  column->setSpacing(0);
  // The group starts at the current mode as an int, the same form each row's RadioDelegate uses
  // for its value.
  m_group = new ui::RadioGroup(QVariant::fromValue(int(currentMode())), body);
  const int left = int(std::lround(theme::ap(12)));
  const int right = int(std::lround(theme::ap(16)));
  for (Mode mode : outboundModes()) {
    auto* row = new ui::ListItem(modeLabel(mode),
                                 ui::RadioDelegate{int(mode), m_group, [mode] { changeMode(mode); }});
    row->setObjectName(QStringLiteral("modeRow_") + QString::fromUtf8(enumName(mode).data()));
    row->setDense(true);
    // The tile shows no hover or press shading on its rows.
    row->setInkEffects(false);
    row->tile()->setMinVerticalPadding(0);
    // The horizontal padding is scaled by theme::ap and rounded to whole pixels. The vertical
    // padding is zero, because the rows split the height between them.
    row->setPadding(QMargins(left, 0, right, 0));
    row->tile()->titleText()->setRole(theme::TextRole::bodyMedium);
    row->tile()->titleText()->setWeight(500);
    // The rows share the height equally, however little there is.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(row, 1);
    m_rows.push_back(row);
  }
  // A press on the chosen mark clears nothing: a change to no value is ignored.
  connect(m_group, &ui::RadioGroup::reported, this, [](std::optional<QVariant> value) {
    if (value) changeMode(Mode(value->toInt()));
  });
  auto* card = new ui::CommonCard(body);
  card->setAccessibleName(appLocalizations().outboundMode());
  card->setInfo(ui::Info{appLocalizations().outboundMode(), "call_split"});
  setCard(card);
  // Unlike the V2 tile there is no initial refresh, because the group was already given the
  // current mode when it was created.
  watch(this, globalState().store(), slices({Slice::PatchClashConfig}), [this] { refresh(); });
}

void OutboundModeTile::refresh() {
  m_group->setValue(QVariant::fromValue(int(currentMode())));
}

OutboundModeV2Tile::OutboundModeV2Tile(QWidget* parent)
    : DashboardTile(DashboardWidget::outboundModeV2, parent) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  std::vector<ui::CommonTabBar::Entry> entries;
  // Each segment's value is the mode as an int, the same form refresh passes to setGroupValue.
  for (Mode mode : outboundModes()) entries.push_back({QVariant::fromValue(int(mode)), modeLabel(mode)});
  m_bar = new ui::CommonTabBar(entries);
  m_bar->setObjectName(QStringLiteral("outboundModeTabBar"));
  m_bar->setPadding(QMargins(12, 12, 12, 12));
  // The labels: title-small, one point larger.
  m_bar->setLabelPixelSize(theme::Typography().style(theme::TextRole::titleSmall).size + 1);
  // A segment is the tile's height less the strip and 24.
  m_bar->setSegmentHeight(tileHeight(DashboardWidget::outboundModeV2) - theme::ap(8) - 24);
  m_bar->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
  column->addWidget(m_bar, 1);
  auto* strip = new ModeStrip;
  strip->setObjectName(QStringLiteral("outboundModeStrip"));
  // The strip's height is the rounded form of the same ap(8) that the segment height leaves room
  // for.
  strip->setFixedHeight(int(std::lround(theme::ap(8))));
  column->addWidget(strip);
  m_strip = strip;
  connect(m_bar, &ui::CommonTabBar::valueChanged, this, [](const QVariant& value) {
    // An invalid value, meaning no segment is chosen, changes nothing.
    if (value.isValid()) changeMode(Mode(value.toInt()));
  });
  auto* card = new ui::CommonCard(body);
  card->setAccessibleName(appLocalizations().outboundMode());
  setCard(card);
  watch(this, globalState().store(), slices({Slice::PatchClashConfig}), [this] { refresh(); });
  // A theme change re-colours the thumb, the selected label and the strip, since modeColor reads
  // the current scheme.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { refresh(); });
  refresh();
}

void OutboundModeV2Tile::refresh() {
  // The mode is read again from the store, so the bar shows the stored mode and not simply the
  // segment that was last pressed.
  m_mode = currentMode();
  m_bar->setGroupValue(QVariant::fromValue(int(m_mode)));
  const theme::ColorScheme scheme = theme::colorScheme(this);
  m_bar->setThumbColor(modeColor(scheme, m_mode));
  m_bar->setSelectedLabelColor(modeTextColor(scheme, m_mode));
  // m_strip was set in the constructor to a ModeStrip, which is why this static cast to that class
  // holds.
  static_cast<ModeStrip*>(m_strip)->setMode(m_mode);
}

}  // namespace velmora::views::dashboard
