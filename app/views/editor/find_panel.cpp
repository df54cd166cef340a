/*
 * Builds the find panel and keeps it in step with a FindController. User input goes straight to
 * the controller's methods, and the controller's changed signal drives refresh, which shows or
 * hides the panel, sets its height, the match text, the enabled buttons, the toggles and the field
 * text. FindField and FindToggle paint themselves in the theme's colours. relayout moves the same
 * two row widgets, the field row and the status row, between a one-row desktop layout and a
 * two-line mobile one.
 */
#include "views/editor/find_panel.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <cmath>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "views/editor/find_controller.h"
#include "widgets/compact_buttons.h"
#include "widgets/control_conventions.h"
#include "widgets/outline.h"
#include "widgets/paint.h"

namespace velmora::views {

FindField::FindField(QWidget* parent) : QLineEdit(parent) {
  setFrame(false);
  setTextMargins(12, 0, 12, 0);
  setFont(ui::textFont(theme::TextRole::bodyMedium));
  setAttribute(Qt::WA_MacShowFocusRect, false);
  setAutoFillBackground(false);
  QPalette pal = palette();
  pal.setColor(QPalette::Base, Qt::transparent);
  setPalette(pal);
}

QSize FindField::sizeHint() const {
  // Body-medium line height plus 8 above and below.
  const theme::Theme* t = theme::Theme::current();
  // Without a theme the line is 20 px, which makes the field 36 px high.
  const double line = t ? t->typography().style(theme::TextRole::bodyMedium).lineHeight : 20;
  return QSize(240, int(std::ceil(line)) + 16);
}

void FindField::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const bool focus = hasFocus();
  p.setPen(QPen(focus ? s.primary : s.outline, focus ? 2 : 1));
  p.setBrush(Qt::NoBrush);
  // A pen of width w is centred on the outline, so insetting by w / 2 keeps the whole stroke
  // inside the widget.
  const double inset = focus ? 1 : 0.5;
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 4, 4);
}

FindToggle::FindToggle(const QString& text, const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent) {
  setText(text);
  setCheckable(true);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setAccessibleName(accessibleName);
  setFixedSize(28, 28);
}

void FindToggle::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  QColor bg = isChecked() ? s.secondaryContainer : QColor(Qt::transparent);
  const QColor fg = isChecked() ? s.onSecondaryContainer : s.onSurfaceVariant;
  // Blends the foreground over the background for hover and press.
  bg = ui::stateLayer(bg, fg, m_hovered, isDown());
  const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  p.setPen(Qt::NoPen);
  p.setBrush(bg);
  // A radius of half the height makes the nearly 28 x 28 shape a circle.
  p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
  if (ui::showsFocusRing(this))
    ui::paintFocusRing(p, r, r.height() / 2, ui::ringColorOn(bg, s.secondary, fg));
  p.setPen(fg);
  p.setFont(ui::textFont(theme::TextRole::bodySmall));
  p.drawText(rect().adjusted(2, 2, -2, -2), Qt::AlignCenter, text());
}

void FindToggle::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void FindToggle::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

namespace {

ui::MinIconButton* smallButton(const char* icon, const QString& name, bool tonal, QWidget* parent) {
  auto* b = new ui::MinIconButton(icon, name, tonal, parent);
  b->setIconSize(16);
  return b;
}

}  // namespace

FindPanel::FindPanel(FindController* controller, QWidget* parent)
    : QWidget(parent), m_controller(controller) {
  setObjectName(QStringLiteral("findPanel"));
  const AppLocalizations& l = appLocalizations();
  m_input = new QWidget(this);
  auto* inputRow = new QHBoxLayout(m_input);
  inputRow->setContentsMargins(0, 0, 4, 0);
  inputRow->setSpacing(8);
  m_field = new FindField(m_input);
  m_field->setAccessibleName(l.find());
  m_field->setPlaceholderText(l.search());
  // The symbol texts double as the accessible names.
  m_case = new FindToggle(QStringLiteral("Aa"), QStringLiteral("Aa"), m_input);
  m_regex = new FindToggle(QStringLiteral(".*"), QStringLiteral(".*"), m_input);
  inputRow->addWidget(m_field, 1);
  inputRow->addWidget(m_case);
  inputRow->addWidget(m_regex);

  m_status = new QWidget(this);
  auto* statusRow = new QHBoxLayout(m_status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->setSpacing(2);
  m_match = new QLabel(m_status);
  m_match->setObjectName(QStringLiteral("findMatch"));
  m_match->setTextFormat(Qt::PlainText);
  m_match->setFont(ui::textFont(theme::TextRole::bodyMedium));
  m_previous = smallButton("arrow_upward", QStringLiteral("previous"), false, m_status);
  m_next = smallButton("arrow_downward", QStringLiteral("next"), false, m_status);
  m_close = smallButton("close", QStringLiteral("close"), true, m_status);
  statusRow->addWidget(m_match);
  statusRow->addStretch(1);
  statusRow->addWidget(m_previous);
  statusRow->addWidget(m_next);
  statusRow->addSpacing(2);
  statusRow->addWidget(m_close);

  // Created empty; relayout sets its direction, margins and items.
  m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
  relayout();

  // refresh sets this field's text only when it differs from the query, and setQuery ignores an
  // equal query, so the two never loop.
  connect(m_field, &QLineEdit::textChanged, controller, &FindController::setQuery);
  connect(m_field, &QLineEdit::returnPressed, this, [this] {
    // Enter steps on only when a result exists, then keeps focus in the field.
    if (m_controller && m_controller->result()) m_controller->nextMatch();
    m_field->setFocus();
  });
  connect(m_case, &QAbstractButton::clicked, controller, &FindController::toggleCaseSensitive);
  connect(m_regex, &QAbstractButton::clicked, controller, &FindController::toggleRegex);
  connect(m_previous, &QAbstractButton::clicked, controller, &FindController::previousMatch);
  connect(m_next, &QAbstractButton::clicked, controller, &FindController::nextMatch);
  connect(m_close, &QAbstractButton::clicked, controller, &FindController::close);
  connect(controller, &FindController::changed, this, &FindPanel::refresh);
  // Brings the panel to the controller's current state; a closed controller leaves it hidden and 0
  // px high.
  refresh();
}

void FindPanel::setMobile(bool mobile) {
  if (mobile == m_mobile) return;
  m_mobile = mobile;
  relayout();
  refresh();
}

void FindPanel::relayout() {
  // The two row widgets are taken out without being deleted, so they can be added again; any other
  // layout items left are deleted.
  m_layout->removeWidget(m_input);
  m_layout->removeWidget(m_status);
  while (m_layout->count() > 0) delete m_layout->takeAt(0);
  // The extra 8 px at the bottom is the gap that paintEvent leaves unfilled.
  m_layout->setContentsMargins(16, 12, 16, 12 + 8);
  if (m_mobile) {
    m_layout->setDirection(QBoxLayout::TopToBottom);
    m_layout->setSpacing(4);
    m_input->setMaximumWidth(QWIDGETSIZE_MAX);
    // In the mobile view the match text and buttons come above the field.
    m_layout->addWidget(m_status);
    m_layout->addWidget(m_input);
  } else {
    m_layout->setDirection(QBoxLayout::LeftToRight);
    m_layout->setSpacing(12);
    // The field row is capped at kFieldMaxWidth, and both halves share the remaining width with
    // equal stretch.
    m_input->setMaximumWidth(kFieldMaxWidth);
    m_layout->addWidget(m_input, 1);
    m_layout->addWidget(m_status, 1);
  }
}

void FindPanel::refresh() {
  const bool open = m_controller && m_controller->isOpen();
  // Zero height while closed so the panel takes no room; the open heights include the 8 px gap.
  setFixedHeight(open ? (m_mobile ? kMobileHeight : kHeight) : 0);
  setVisible(open);
  if (!m_controller) return;
  m_match->setText(m_controller->matchText());
  const bool hasResult = m_controller->result().has_value();
  m_previous->setEnabled(hasResult);
  m_next->setEnabled(hasResult);
  m_case->setChecked(m_controller->options().caseSensitive);
  m_regex->setChecked(m_controller->options().regex);
  // QLineEdit::setText moves the cursor to the end, so it is skipped while the field already
  // matches.
  if (m_field->text() != m_controller->query()) m_field->setText(m_controller->query());
}

void FindPanel::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  // The strip is the panel less the 8 px gap under it, which shows the editor's paper.
  p.fillRect(QRect(0, 0, width(), height() - 8), s.surface);
}

}  // namespace velmora::views
