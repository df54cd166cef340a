/*
 * Builds the app bar as one horizontal row: a fixed 56-wide leading box, a spacer before the
 * title, the title label (or a widget in its slot) taking all the stretch, and a box of actions
 * interleaved with gap widgets from genActions. setLeading, setActions, setCenterTitle and the
 * show and parent-change events all end in rebuildLeading or updateTitleSpacing, which keep the
 * title's start gap in step with what the end holds. They also end in applyColors, which pushes
 * the bar's icon colour to its icon buttons. The background is painted directly and eases to a new
 * colour through ColorTransition.
 */
#include "widgets/app_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

#include "l10n/l10n.h"
#include "l10n/spoken.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/color_transition.h"
#include "widgets/motion.h"
#include "widgets/overlay.h"
#include "widgets/paint.h"
#include "widgets/retranslate.h"

namespace velmora::ui {

namespace {
constexpr int kColorMs = 200;
}  // namespace

namespace {
// Marks a widget as a gap made here, so setActions can tell the gaps the bar owns from the
// caller's actions.
const char* kGapProperty = "velmoraActionGap";
}

// Example: three actions with space 4 give A, gap 4, B, gap 4, C, gap 8, so six widgets in all.
QList<QWidget*> genActions(const QList<QWidget*>& actions, int space) {
  auto gap = [](int width) {
    auto* w = new QWidget;
    w->setFixedSize(width, 1);
    w->setProperty(kGapProperty, true);
    return w;
  };
  QList<QWidget*> out;
  for (int i = 0; i < actions.size(); ++i) {
    if (i > 0) out.append(gap(space));
    out.append(actions[i]);
  }
  out.append(gap(8));
  return out;
}

bool isActionGap(const QWidget* widget) {
  // A null widget, or one without the property, reads as false.
  return widget && widget->property(kGapProperty).toBool();
}

AppBar::AppBar(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kAppBarHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  m_row = new QHBoxLayout(this);
  m_row->setContentsMargins(0, 0, 0, 0);
  m_row->setSpacing(0);
  m_leadingBox = new QWidget(this);
  // Stays hidden until rebuildLeading puts a control in it.
  m_leadingBox->setFixedWidth(56);
  auto* lb = new QHBoxLayout(m_leadingBox);
  lb->setContentsMargins(0, 0, 0, 0);
  lb->setAlignment(Qt::AlignCenter);
  m_leadingBox->hide();
  m_title = new QLabel(this);
  m_title->setTextFormat(Qt::PlainText);
  // An Ignored horizontal policy lets a long title shrink below its text width instead of pushing
  // the actions out of the row.
  m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  m_title->setFont(textFont(theme::TextRole::titleLarge));
  m_actionsBox = new QWidget(this);
  auto* ab = new QHBoxLayout(m_actionsBox);
  ab->setContentsMargins(0, 0, 0, 0);
  ab->setSpacing(0);
  m_row->addWidget(m_leadingBox);
  m_titleSpacing = new QWidget(this);
  m_titleSpacing->setFixedWidth(16);
  m_row->addWidget(m_titleSpacing);
  m_row->addWidget(m_title, 1);
  m_row->addWidget(m_actionsBox);
  // An empty list still places the trailing 8-wide gap.
  setActions({});
  applyColors();
  // A new text scale changes the title's font in place.
  if (auto* theme = theme::Theme::current())
    connect(theme, &theme::Theme::changed, this,
            [this] { m_title->setFont(textFont(theme::TextRole::titleLarge)); });
}

void AppBar::setTitle(const QString& title) {
  m_title->setText(title);
  // A title of two texts joined without a blank is read as two words.
  const QString spoken = l10n::spokenForm(title);
  // An empty accessible name leaves the label's own text to be read, so a name is set only when
  // the spoken form differs.
  m_title->setAccessibleName(spoken == title ? QString() : spoken);
}

QString AppBar::title() const {
  return m_title->text();
}

void AppBar::setTitleWidget(QWidget* widget) {
  if (m_titleWidget == widget) return;
  if (m_titleWidget) {
    m_row->removeWidget(m_titleWidget);
    m_titleWidget->hide();
  }
  m_titleWidget = widget;
  if (widget) {
    widget->setParent(this);
    // Takes the title's index at the same stretch of 1, so it sits between the spacer and the
    // actions.
    m_row->insertWidget(m_row->indexOf(m_title), widget, 1);
    m_title->hide();
    widget->show();
  } else {
    m_title->show();
  }
}

void AppBar::setCenterTitle(bool centre) {
  m_centerTitle = centre;
  m_title->setAlignment(centre ? Qt::AlignCenter : (Qt::AlignLeft | Qt::AlignVCenter));
  updateTitleSpacing();
}

void AppBar::updateTitleSpacing() {
  // A centred title is centred in the whole bar: the start gap matches what the end holds.
  int start = 16;
  // With a leading control the start gap stays 16. Hidden widgets count 0, and an invalid size
  // hint falls back to the current width. Example: two visible 40-wide actions with space 4 and
  // the trailing gap give 40+4+40+8 = 92, so the title starts 92 in.
  if (m_centerTitle && !m_leadingWidget) {
    int end = 0;
    for (QWidget* w : m_actionWidgets)
      end += w->isHidden() ? 0 : w->sizeHint().isValid() ? w->sizeHint().width() : w->width();
    start = end;
  }
  m_titleSpacing->setFixedWidth(start);
}

void AppBar::setLeading(Leading mode, QWidget* custom) {
  m_mode = mode;
  // A custom widget that is replaced is deleted later; passing the same one again keeps it.
  if (m_custom && m_custom != custom) m_custom->deleteLater();
  m_custom = custom;
  rebuildLeading();
}

void AppBar::rebuildLeading() {
  QWidget* want = nullptr;
  if (m_mode == Leading::custom) {
    want = m_custom;
  } else if (m_mode == Leading::implied && Route::of(this)) {
    // Rebuilds run on every show and parent change, so an implied back button already in place is
    // reused rather than made again.
    if (m_leadingWidget && !m_custom && m_leadingWidget->property("velmoraImplied").toBool())
      want = m_leadingWidget;
    else {
      auto* back = new IconButton("arrow_back");
      back->setProperty("velmoraImplied", true);
      bindTexts(back, [back] { back->setAccessibleName(appLocalizations().back()); });
      connect(back, &QAbstractButton::clicked, this, [this] {
        // The route is looked up at click time, since the bar may have moved since the button was
        // made.
        if (Route* route = Route::of(this)) route->maybePop();
      });
      want = back;
    }
  }
  if (m_leadingWidget != want) {
    // Only a control the bar made is deleted here; the custom widget is just hidden, because
    // setLeading handles its deletion.
    if (m_leadingWidget && m_leadingWidget != m_custom)
      m_leadingWidget->deleteLater();
    else if (m_leadingWidget)
      m_leadingWidget->hide();
    m_leadingWidget = want;
    if (want) {
      m_leadingBox->layout()->addWidget(want);
      want->show();
    }
  }
  m_leadingBox->setVisible(m_leadingWidget != nullptr);
  updateTitleSpacing();
  applyColors();
}

void AppBar::setActions(const QList<QWidget*>& actions, int space) {
  // Gaps belong to the bar; actions stay with whoever gave them, hidden when left out.
  for (QWidget* w : m_actionWidgets) {
    // Gaps are deleted; actions missing from the new list are hidden but kept.
    if (isActionGap(w))
      w->deleteLater();
    else if (!actions.contains(w))
      w->hide();
  }
  m_actionWidgets = genActions(actions, space);
  auto* layout = static_cast<QHBoxLayout*>(m_actionsBox->layout());
  while (QLayoutItem* item = layout->takeAt(0)) delete item;
  for (QWidget* w : m_actionWidgets) {
    w->setParent(m_actionsBox);
    layout->addWidget(w, 0, Qt::AlignVCenter);
    w->show();
  }
  updateTitleSpacing();
  applyColors();
}

void AppBar::setBackground(std::optional<QColor> color) {
  m_background = color;
  update();
}

void AppBar::setIconColor(std::optional<QColor> color) {
  m_iconColor = color;
  applyColors();
}

void AppBar::setSideMargins(int margin) {
  m_sideMargin = margin;
  m_row->setContentsMargins(margin, 0, margin, 0);
}

void AppBar::applyColors() {
  auto tint = [this](QWidget* w) {
    if (auto* b = qobject_cast<IconButton*>(w)) {
      // A button is touched only when a colour is set or the bar tinted it before. Clearing the
      // colour therefore resets only buttons the bar had tinted and leaves a button's own colour
      // alone.
      if (m_iconColor || b->property("velmoraTinted").toBool()) {
        b->setColor(m_iconColor);
        b->setProperty("velmoraTinted", m_iconColor.has_value());
      }
    }
  };
  tint(m_leadingWidget);
  for (QWidget* w : m_actionWidgets) tint(w);
}

void AppBar::paintEvent(QPaintEvent*) {
  // A new scheme's colour is reached over 200 ms (the legacy curve), not at once.
  const QColor bg = ColorTransition::of(this, kColorMs, curves::legacy())
                        .current(m_background.value_or(theme::colorScheme(this).surface));
  // A fully transparent colour paints nothing, so what lies below shows through.
  if (bg.alpha() == 0) return;
  QPainter p(this);
  p.fillRect(rect(), bg);
}

void AppBar::showEvent(QShowEvent* event) {
  // The implied back button depends on Route::of(this), which depends on where the bar sits, so it
  // is rechecked on show and on parent change.
  rebuildLeading();
  QWidget::showEvent(event);
}

void AppBar::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
    m_title->setFont(textFont(theme::TextRole::titleLarge));
  if (event->type() == QEvent::ParentChange) rebuildLeading();
  QWidget::changeEvent(event);
}

}  // namespace velmora::ui
