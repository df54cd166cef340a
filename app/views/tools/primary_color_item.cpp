/*
 * Builds the theme-colour section. Its header holds the scheme-variant button and, when anything
 * is off its defaults, a reset button; in removal mode it holds only Cancel. Below it, a grid
 * shows a "no seed" swatch, one swatch per offered colour and an add tile. The section watches the
 * ThemeSetting slice and rebuilds the header and the tiles whenever the seed, the offered colours
 * or the variant change. mark() rebuilds them too when removal mode starts or ends. A long press
 * marks a swatch and shows a delete button centred on it. Every write goes through
 * writePrimaryColor. Dialogs and confirmations run as detached coroutines, each guarded by a
 * QPointer to the section.
 */
#include "views/tools/primary_color_item.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

#include "base/guarded.h"
#include "base/scheduler.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "views/tools/palette_dialog.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/color_scheme_box.h"
#include "widgets/motion.h"
#include "widgets/options_dialog.h"
#include "widgets/pop_scope.h"

namespace velmora::views {

namespace {

// The seed that reset restores, and the one a deleted seed falls back to while it is still
// offered.
constexpr std::int64_t kDefaultSeed = 0xFFD8C0C3;
// The gap between swatches in pixels, both across and down.
constexpr int kSpacing = 16;

// The label is looked up by name as the enum name plus "Scheme", so a variant named content reads
// the "contentScheme" string.
QString variantLabel(DynamicSchemeVariant v) {
  return appLocalizations().byName(QString::fromUtf8(enumName(v).data()) + QStringLiteral("Scheme"));
}

// Copies the current ThemeProps, applies the change to the copy and stores the copy back as the
// new ThemeSetting slice.
void writePrimaryColor(const std::function<void(ThemeProps&)>& change) {
  globalState().store().update<Slice::ThemeSetting>([&](ThemeProps p) {
    change(p);
    return p;
  });
}

// What the section shows: the seed, the offered colours, the variant (and with them whether
// they are at their defaults).
struct Watched {
  std::optional<std::int64_t> primaryColor;
  std::vector<std::int64_t> primaryColors;
  DynamicSchemeVariant schemeVariant;
  // Defaulted equality lets the watcher skip a rebuild when the slice changes only in theme fields
  // this section does not show.
  bool operator==(const Watched&) const = default;
};
Watched watched() {
  const ThemeProps& p = globalState().config().themeProps;
  return {p.primaryColor, p.primaryColors, p.schemeVariant};
}

// A long press (the platform's press-and-hold time) or a context-menu request on a swatch marks
// it; the click that ends a long press is not a tap. While a long press lasts the swatch is
// drawn at 95 % of its size (its box's margins take the rest).
class LongPress : public QObject {
 public:
  // Parented to the button so it is destroyed with it; as the button's event filter it sees each
  // mouse event before the button does.
  LongPress(QAbstractButton* target, QWidget* box, std::function<void()> onLongPress)
      : QObject(target), m_target(target), m_box(box), m_onLongPress(std::move(onLongPress)) {
    target->installEventFilter(this);
    m_shrink.setStartValue(0.0);
    m_shrink.setEndValue(1.0);
    m_shrink.setEasingCurve(ui::curves::easeInOut());
    connect(&m_shrink, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
      // Full shrink insets 2.5 % of the box width on each side: a 200-wide box gets 5 px margins,
      // which leaves 190 px, 95 % of the box.
      const int inset = int(std::lround(m_box->width() * 0.025 * v.toDouble()));
      if (m_box->layout()) m_box->layout()->setContentsMargins(inset, inset, inset, inset);
    });
  }
  ~LongPress() override { cancel(); }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseButtonPress:
        // Only the left button starts a long press; returning false lets the button still take the
        // press and show itself pressed.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
          m_fired = false;
          // Drops any timer left over from an earlier press before a new one is started.
          cancel();
          const auto delay =
              std::chrono::milliseconds(QGuiApplication::styleHints()->mousePressAndHoldInterval());
          m_timer = Scheduler::instance().start(delay, [this] {
            // The id is cleared first, so a later cancel() does not try to cancel a timer that has
            // already run.
            m_timer.reset();
            m_fired = true;
            ui::motion::run(&m_shrink, kShrinkMs, QAbstractAnimation::Forward);
            fire();
          });
        }
        return false;
      case QEvent::MouseButtonRelease:
        // A release before the delay cancels the timer, so no long press fires and the button goes
        // on to emit its normal click.
        cancel();
        if (m_fired) {
          m_fired = false;
          ui::motion::run(&m_shrink, kShrinkMs, QAbstractAnimation::Backward);
          // The release is swallowed so the button emits no click; it never sees the release, so
          // its pressed look is cleared by hand.
          m_target->setDown(false);
          return true;
        }
        return false;
      case QEvent::ContextMenu:
        // A context-menu request marks the swatch at once, without the shrink, and is consumed.
        fire();
        return true;
      default:
        return false;
    }
  }

 private:
  void fire() {
    // The callback is copied and queued with this object as context. It therefore runs after the
    // event filter has returned, and Qt drops it if this object is destroyed first.
    auto fn = m_onLongPress;
    QTimer::singleShot(0, this, [fn] { runGuarded(QStringLiteral("long press"), fn); });
  }
  void cancel() {
    if (m_timer) Scheduler::instance().cancel(*m_timer);
    m_timer.reset();
  }

  static constexpr int kShrinkMs = 200;
  QAbstractButton* m_target;
  QWidget* m_box;
  QVariantAnimation m_shrink;
  std::function<void()> m_onLongPress;
  std::optional<std::uint64_t> m_timer;
  bool m_fired = false;
};

// An icon button on a tonal (secondary container) ground: round, or a rounded tile.
// The icon takes `role` of the scheme, again after every theme change.
class TonalIconButton : public ui::IconButton {
 public:
  using Role = QColor theme::ColorScheme::*;
  TonalIconButton(std::string icon, bool round, Role role, QWidget* parent = nullptr)
      : ui::IconButton(std::move(icon), parent), m_round(round), m_role(role) {
    // The icon colour is set now and reset on each theme change, because the role's colour differs
    // between schemes.
    recolour();
    if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, [this] { recolour(); });
  }
  void recolour() { setColor(theme::colorScheme(this).*m_role); }

 protected:
  void paintEvent(QPaintEvent* event) override {
    {
      QPainter p(this);
      p.setRenderHint(QPainter::Antialiasing);
      p.setPen(Qt::NoPen);
      p.setBrush(theme::colorScheme(this).secondaryContainer);
      // The shape is inset by 1 px on each side so its antialiased edge is not clipped.
      const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
      if (m_round)
        p.drawEllipse(r);
      else
        p.drawRoundedRect(r, 14, 14);
    }
    ui::IconButton::paintEvent(event);
  }

 private:
  bool m_round;
  Role m_role;
};

// Keeps `child` in the middle of `host`, above its other children.
class CentreOn : public QObject {
 public:
  // Parented to the child so it goes away with it; it filters the host's resize and show events.
  CentreOn(QWidget* host, QWidget* child) : QObject(child), m_host(host), m_child(child) {
    host->installEventFilter(this);
    place();
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize || event->type() == QEvent::Show) place();
    return false;
  }

 private:
  void place() {
    const QSize s = m_child->sizeHint();
    m_child->setGeometry(
        QRect(QPoint((m_host->width() - s.width()) / 2, (m_host->height() - s.height()) / 2), s));
    m_child->raise();
  }
  QWidget* m_host;
  QWidget* m_child;
};

QCoro::Task<void> confirmThen(QString text, std::function<void()> then, QPointer<QObject> guard) {
  MessageOptions options;
  options.message = plainText(text);
  auto asking = globalState().showMessage(std::move(options));
  // The answer is empty when the message is dismissed; only an explicit true, with the section
  // still alive, runs the action.
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer == true && guard) then();
}

QCoro::Task<void> addColor(QPointer<QObject> guard) {
  // The result is empty when the dialog is cancelled; Confirm yields the qint64 ARGB colour.
  auto picking = globalState().showCommonDialog(new PaletteDialog);
  const std::optional<QVariant> result = co_await std::move(picking);
  if (!result || !guard) co_return;
  const std::int64_t color = result->toLongLong();
  const auto& colors = globalState().config().themeProps.primaryColors;
  // A colour that is already offered is refused with a notice instead of being added twice.
  if (std::find(colors.begin(), colors.end(), color) != colors.end()) {
    globalState().showNotifier(appLocalizations().existsTip(appLocalizations().colorSchemes()));
    co_return;
  }
  writePrimaryColor([color](ThemeProps& p) { p.primaryColors.push_back(color); });
}

}  // namespace

bool themeColorsAtDefaults(const ThemeProps& props) {
  return props.primaryColor == kDefaultSeed && props.primaryColors == defaultPrimaryColors() &&
         props.schemeVariant == DynamicSchemeVariant::content;
}

// At least 3 columns, plus one for each started 96 px: width 400 gives ceil(4.17) = 5, and both
// 200 and 100 give 3.
int swatchColumns(double width) {
  return std::max(3, int(std::ceil(width / 96.0)));
}

// ---- grid ----

SwatchGrid::SwatchGrid(QWidget* parent) : QWidget(parent) {
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Height-for-width lets the enclosing layout ask how tall the grid must be at the width it
  // offers.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

void SwatchGrid::setTiles(const QList<QWidget*>& tiles) {
  // Old tiles are deleted later, not at once, because a rebuild can start from a handler of one of
  // those tiles.
  for (QWidget* t : m_tiles) t->deleteLater();
  m_tiles = tiles;
  for (QWidget* t : m_tiles) {
    t->setParent(this);
    t->show();
  }
  place();
  updateGeometry();
}

int SwatchGrid::heightForWidth(int width) const {
  if (m_tiles.isEmpty()) return 0;
  const int columns = swatchColumns(width);
  // Width 400 gives 5 columns and a side of (400 − 64) / 5 = 67.2; 7 tiles then need 2 rows, so
  // the height is round(2 × 67.2 + 16) = 150.
  const double side = (width - (columns - 1) * kSpacing) / double(columns);
  const int rows = int((m_tiles.size() + columns - 1) / columns);
  return int(std::lround(rows * side + (rows - 1) * kSpacing));
}

QSize SwatchGrid::sizeHint() const {
  return {400, heightForWidth(400)};
}

void SwatchGrid::resizeEvent(QResizeEvent*) {
  place();
}

void SwatchGrid::place() {
  const int columns = swatchColumns(width());
  // The same side formula as heightForWidth, so the tiles fill exactly the height that was asked
  // for.
  const double side = (width() - (columns - 1) * kSpacing) / double(columns);
  for (int i = 0; i < m_tiles.size(); ++i) {
    const int r = i / columns;
    const int c = i % columns;
    // With 5 columns, tile 6 lands in row 1 and column 1, at x = y = 83.2.
    m_tiles[i]->setGeometry(QRectF(c * (side + kSpacing), r * (side + kSpacing), side, side).toRect());
  }
}

// ---- section ----

PrimaryColorItem::PrimaryColorItem(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("primaryColorItem"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  m_headerBox = new QWidget;
  auto* headerLine = new QHBoxLayout(m_headerBox);
  headerLine->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_headerBox);
  m_grid = new SwatchGrid;
  column->addWidget(m_grid);
  // A back request in removal mode ends the mode and keeps the page.
  m_popScope = new ui::CommonPopScope(this, [this](std::function<void(bool)> answer) {
    mark(std::nullopt);
    answer(false);
  });
  // Inactive until a swatch is marked, so a back request works normally outside removal mode.
  m_popScope->setActive(false);
  rebuild();
  watch(this, globalState().store(), slices({Slice::ThemeSetting}), [this, shown = watched()]() mutable {
    const Watched next = watched();
    if (next == shown) return;
    shown = next;
    rebuild();
  });
}

void PrimaryColorItem::mark(std::optional<std::int64_t> value) {
  // Marking the same value again changes nothing and skips a rebuild.
  if (value == m_marked) return;
  m_marked = value;
  m_popScope->setActive(m_marked.has_value());
  rebuild();
}

void PrimaryColorItem::rebuild() {
  rebuildHeader();
  rebuildTiles();
}

void PrimaryColorItem::rebuildHeader() {
  const auto& l = appLocalizations();
  const ThemeProps& props = globalState().config().themeProps;
  QList<QWidget*> actions;
  if (m_marked) {
    auto* cancel = new ui::TextButton(l.cancel(), ui::TextButton::Kind::filled);
    cancel->setAccessibleName(l.cancel());
    connect(cancel, &QAbstractButton::clicked, this, [this] { mark(std::nullopt); });
    actions << cancel;
  } else {
    auto* variant = new ui::TextButton(variantLabel(props.schemeVariant), ui::TextButton::Kind::filled);
    variant->setAccessibleName(variant->text());
    connect(variant, &QAbstractButton::clicked, this, [this] { handleChangeSchemeVariant(); });
    actions << variant;
    // Reset is offered only when the seed, the offered colours or the variant differ from their
    // defaults.
    if (!themeColorsAtDefaults(props)) {
      auto* reset = new ui::IconButton("restart_alt");
      reset->setIconSize(20);
      reset->setAccessibleName(l.reset());
      connect(reset, &QAbstractButton::clicked, this, [this] { handleReset(); });
      actions << reset;
    }
  }
  // The header's actions stand 8 apart.
  auto* actionBox = new QWidget;
  auto* actionRow = new QHBoxLayout(actionBox);
  actionRow->setContentsMargins(0, 0, 0, 0);
  actionRow->setSpacing(8);
  for (QWidget* a : actions) actionRow->addWidget(a);
  // The old header is deleted later, because the click that led here may have come from one of its
  // buttons.
  if (m_header) m_header->deleteLater();
  m_header = new ui::InfoHeader(ui::Info{l.themeColor(), "palette"}, {actionBox}, QMargins(0, 0, 0, 0));
  m_headerBox->layout()->addWidget(m_header);
}

QWidget* PrimaryColorItem::makeSwatch(std::optional<std::int64_t> value, const ThemeProps& props) {
  // The stored value is read as 32-bit ARGB; an empty value gives a box with no colour, which
  // stands for no seed.
  const std::optional<QColor> color =
      value ? std::optional(QColor::fromRgba(QRgb(std::uint32_t(*value)))) : std::nullopt;
  // A swatch is selected when its value equals the seed; the no-seed swatch is selected when the
  // seed is empty.
  auto* box = new ui::ColorSchemeBox(color, props.primaryColor == value, [this, value] {
    // A tap ends removal mode and chooses the colour.
    mark(std::nullopt);
    writePrimaryColor([value](ThemeProps& p) { p.primaryColor = value; });
  });
  // swatch() reads this property back; an invalid QVariant marks the no-seed swatch.
  box->setProperty("swatchValue", value ? QVariant(qint64(*value)) : QVariant());
  new LongPress(box->card(), box, [this, value] {
    // The no-seed swatch cannot be marked, so it never gets a delete button.
    if (value) mark(value);
  });
  if (m_marked && value == m_marked) {
    auto* del = new TonalIconButton("delete", true, &theme::ColorScheme::onSecondaryContainer, box);
    del->setObjectName(QStringLiteral("deleteSwatch"));
    del->setAccessibleName(appLocalizations().delete_());
    del->recolour();
    connect(del, &QAbstractButton::clicked, this, [this] { handleDel(); });
    new CentreOn(box, del);
    del->setAutoFillBackground(false);
    del->show();
  }
  return box;
}

void PrimaryColorItem::rebuildTiles() {
  const ThemeProps& props = globalState().config().themeProps;
  // The no-seed swatch always comes first, then the offered colours in stored order, then the add
  // tile, which is left out in removal mode.
  QList<QWidget*> tiles{makeSwatch(std::nullopt, props)};
  for (std::int64_t c : props.primaryColors) tiles << makeSwatch(c, props);
  if (!m_marked) {
    auto* add = new TonalIconButton("add", false, &theme::ColorScheme::primary);
    add->setObjectName(QStringLiteral("addSwatch"));
    add->setAccessibleName(appLocalizations().add());
    add->setIconSize(40);
    connect(add, &QAbstractButton::clicked, this, [this] { handleAdd(); });
    tiles << add;
  }
  m_grid->setTiles(tiles);
}

ui::ColorSchemeBox* PrimaryColorItem::swatch(std::optional<std::int64_t> value) const {
  for (QWidget* t : m_grid->tiles()) {
    // The add tile is not a ColorSchemeBox and is skipped.
    auto* box = qobject_cast<ui::ColorSchemeBox*>(t);
    if (!box) continue;
    const QVariant v = box->property("swatchValue");
    if ((!value && !v.isValid()) || (value && v.isValid() && v.toLongLong() == *value)) return box;
  }
  return nullptr;
}

QWidget* PrimaryColorItem::addTile() const {
  return m_grid->findChild<QWidget*>(QStringLiteral("addSwatch"));
}

QWidget* PrimaryColorItem::deleteButton() const {
  return m_grid->findChild<QWidget*>(QStringLiteral("deleteSwatch"));
}

QWidget* PrimaryColorItem::headerAction(const QString& name) const {
  if (!m_header) return nullptr;
  // Buttons are matched by accessible name, such as the localized cancel or reset text set in
  // rebuildHeader.
  for (auto* b : m_header->findChildren<QAbstractButton*>())
    if (b->accessibleName() == name) return b;
  return nullptr;
}

void PrimaryColorItem::handleAdd() {
  detach(addColor(QPointer<QObject>(this)), QStringLiteral("add colour"));
}

void PrimaryColorItem::handleDel() {
  if (!m_marked) return;
  // The value is copied now, so the deletion still targets it after a confirmation that can
  // outlast later marks.
  const std::int64_t value = *m_marked;
  const auto& l = appLocalizations();
  detach(confirmThen(
             l.deleteTip(l.colorSchemes()),
             [this, value] {
               writePrimaryColor([value](ThemeProps& p) {
                 const auto it = std::find(p.primaryColors.begin(), p.primaryColors.end(), value);
                 if (it != p.primaryColors.end()) p.primaryColors.erase(it);
                 // Deleting the current seed falls back to the default seed if it is still
                 // offered, or to no seed otherwise.
                 if (p.primaryColor == value) {
                   const bool seedOffered = std::find(p.primaryColors.begin(), p.primaryColors.end(),
                                                      kDefaultSeed) != p.primaryColors.end();
                   p.primaryColor = seedOffered ? std::optional(kDefaultSeed) : std::nullopt;
                 }
               });
               // Removal mode ends only after a confirmed deletion; a declined one leaves the
               // swatch marked.
               mark(std::nullopt);
             },
             QPointer<QObject>(this)),
         QStringLiteral("delete colour"));
}

void PrimaryColorItem::handleReset() {
  detach(confirmThen(
             appLocalizations().resetTip(),
             [] {
               writePrimaryColor([](ThemeProps& p) {
                 p.primaryColor = kDefaultSeed;
                 p.primaryColors = defaultPrimaryColors();
                 p.schemeVariant = DynamicSchemeVariant::content;
               });
             },
             QPointer<QObject>(this)),
         QStringLiteral("reset colours"));
}

void PrimaryColorItem::handleChangeSchemeVariant() {
  QVariantList options;
  // Variants are offered as ints so the current value, also an int, compares equal to one of them.
  for (DynamicSchemeVariant v : enumValues<DynamicSchemeVariant>()) options << int(v);
  ui::OptionsDialog::show(
      this, appLocalizations().colorSchemes(), options,
      QVariant(int(globalState().config().themeProps.schemeVariant)),
      [](const QVariant& v) { return variantLabel(DynamicSchemeVariant(v.toInt())); },
      [](std::optional<QVariant> chosen) {
        // A dismissed options dialog leaves the variant as it is.
        if (!chosen) return;
        writePrimaryColor([&](ThemeProps& p) { p.schemeVariant = DynamicSchemeVariant(chosen->toInt()); });
      });
}

}  // namespace velmora::views
