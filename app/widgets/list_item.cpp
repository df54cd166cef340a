/*
 * Turns a delegate variant into a working settings row and keeps groups of radio rows in step.
 * ListItem shows its content through a ListTile and, depending on the delegate, a switch, a radio
 * mark or an OpenContainer, each made only when first needed. rebuild must run after every
 * delegate, padding or side-widget change so these are shown, hidden, reparented and synced. A tap
 * goes through activate, which dispatches on the delegate's current alternative, and every
 * onChanged and onTap callback runs inside runGuarded. RadioGroup holds the chosen value and weak
 * pointers to its rows, and after each value change or new row it gives the Tab stop to at most
 * one row.
 */
#include "widgets/list_item.h"

#include "widgets/check_box.h"
#include "widgets/control_conventions.h"
#include "widgets/input_dialog.h"
#include "widgets/list_tile.h"
#include "widgets/navigator.h"
#include "widgets/open_container.h"
#include "widgets/options_dialog.h"
#include "widgets/outline.h"
#include "widgets/paint.h"
#include "widgets/sheet.h"
#include "widgets/switch.h"

#include "base/guarded.h"
#include "theme/theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPainter>

namespace velmora::ui {

RadioGroup::RadioGroup(std::optional<QVariant> value, QObject* parent)
    : QObject(parent), m_value(std::move(value)) {}

// Equal values return before the signal, so setting the current value again neither emits
// valueChanged nor moves the Tab stop.
void RadioGroup::setValue(std::optional<QVariant> value) {
  if (value == m_value) return;
  m_value = std::move(value);
  emit valueChanged();
  updateTabStops();
}

void RadioGroup::addRow(ListItem* row) {
  // The QPointer comparison turns a repeat call from each rebuild into a no-op, so a row joins
  // once and keeps its first position in the order.
  if (m_rows.contains(QPointer<ListItem>(row))) return;
  m_rows.append(row);
  updateTabStops();
}

QList<ListItem*> RadioGroup::rows() const {
  QList<ListItem*> out;
  // Rows that were destroyed (null QPointer) are skipped, and so are rows whose delegate has since
  // changed to another kind or another group. Stale entries in m_rows therefore have no effect.
  for (const QPointer<ListItem>& row : m_rows)
    if (row && std::holds_alternative<RadioDelegate>(row->delegate()) &&
        std::get<RadioDelegate>(row->delegate()).group == this)
      out << row.data();
  return out;
}

ListItem* RadioGroup::tabRow() const {
  // Rows are tried in this order: the row whose value is the group's value, then the first row not
  // explicitly hidden, then the first row. The result is null only when the group has no live
  // rows.
  const QList<ListItem*> all = rows();
  for (ListItem* row : all)
    if (row->accessibleChecked().value_or(false)) return row;
  for (ListItem* row : all)
    if (!row->isHidden()) return row;
  return all.isEmpty() ? nullptr : all.first();
}

void RadioGroup::updateTabStops() {
  ListItem* tab = tabRow();
  // Every other row keeps ClickFocus, so Tab passes over it while a mouse press still focuses it.
  // With no rows nothing changes.
  for (ListItem* row : rows()) row->setFocusPolicy(row == tab ? Qt::TabFocus : Qt::ClickFocus);
}

ListItem::ListItem(const QString& title, Delegate delegate, QWidget* parent)
    : QAbstractButton(parent), m_delegate(std::move(delegate)) {
  installControlConventions();
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  m_tile = new ListTile(title, this);
  setAccessibleName(title);
  // clicked comes from QAbstractButton's mouse and keyboard handling, so every way of pressing the
  // row goes through activate.
  connect(this, &QAbstractButton::clicked, this, [this] { activate(); });
  // rebuild runs here too, so a delegate given to the constructor gets its switch, mark or
  // container at once.
  rebuild();
}

void ListItem::setTitle(const QString& title) {
  m_tile->setTitle(title);
  setAccessibleName(title);
  // The switch and the mark carry the title as their accessible names as well, so they are renamed
  // with it.
  if (m_switch) m_switch->setAccessibleName(title);
  if (m_radio) m_radio->setAccessibleName(title);
}

QAccessible::Role ListItem::accessibleRole() const {
  if (std::holds_alternative<SwitchDelegate>(m_delegate)) return QAccessible::CheckBox;
  if (std::holds_alternative<RadioDelegate>(m_delegate)) return QAccessible::RadioButton;
  return QAccessible::Button;
}

std::optional<bool> ListItem::accessibleChecked() const {
  if (const auto* d = std::get_if<SwitchDelegate>(&m_delegate))
    return m_switch ? m_switch->isChecked() : d->value;
  if (const auto* d = std::get_if<RadioDelegate>(&m_delegate))
    return d->group && d->group->value() == std::optional<QVariant>(d->value);
  return std::nullopt;
}

void ListItem::setSubtitle(const QString& subtitle) {
  m_tile->setSubtitle(subtitle);
  setAccessibleDescription(subtitle);
}

void ListItem::setLeading(QWidget* leading) {
  // The row owns its side widgets. A replaced widget is deleted, passing the current one again
  // keeps it, and a widget deleted elsewhere leaves a null QPointer.
  if (m_leading && m_leading != leading) delete m_leading;
  m_leading = leading;
  rebuild();
}

void ListItem::setTrailing(QWidget* trailing) {
  if (m_trailing && m_trailing != trailing) delete m_trailing;
  m_trailing = trailing;
  rebuild();
}

void ListItem::setDelegate(Delegate delegate) {
  m_delegate = std::move(delegate);
  rebuild();
}

void ListItem::setPadding(QMargins padding) {
  m_padding = padding;
  rebuild();
}

void ListItem::setDense(bool dense) {
  m_tile->setDense(dense);
}

void ListItem::setHorizontalTitleGap(int gap) {
  m_tile->setHorizontalTitleGap(gap);
}

void ListItem::setTileTitleAlignment(Qt::Alignment alignment) {
  m_tile->setTitleAlignment(alignment);
}

// This only repaints: the radii affect painting, not size.
void ListItem::setShape(double top, double bottom) {
  m_top = top;
  m_bottom = bottom;
  update();
}

void ListItem::rebuild() {
  const bool isSwitch = std::holds_alternative<SwitchDelegate>(m_delegate);
  const bool isRadio = std::holds_alternative<RadioDelegate>(m_delegate);
  const bool isOpen = std::holds_alternative<OpenDelegate>(m_delegate);

  // The switch is made on the first switch delegate and kept afterwards; other delegates only hide
  // it.
  if (isSwitch && !m_switch) {
    m_switch = new CommonSwitch(this);
    m_switch->setAccessibleName(m_tile->title());
    // The row is the one tab stop and the control a screen reader meets.
    m_switch->setFocusPolicy(Qt::NoFocus);
    // The handler looks up the delegate when clicked, not when connected. It stores the new value
    // there, so a later rebuild without a new delegate restores the same state.
    connect(m_switch, &QAbstractButton::clicked, this, [this](bool on) {
      auto* d = std::get_if<SwitchDelegate>(&m_delegate);
      if (!d) return;
      d->value = on;
      if (d->onChanged) runGuarded(QStringLiteral("switch row"), [&] { d->onChanged(on); });
    });
  }
  if (m_switch) {
    m_switch->setVisible(isSwitch);
    if (isSwitch) {
      // setChecked would otherwise emit toggled; blocking keeps a sync from the delegate from
      // looking like a user change.
      const QSignalBlocker block(m_switch);
      m_switch->setChecked(std::get<SwitchDelegate>(m_delegate).value);
    }
  }

  if (isRadio && !m_radio) {
    m_radio = new CommonRadio(this);
    m_radio->setFocusPolicy(Qt::NoFocus);
    connect(m_radio, &QAbstractButton::clicked, this, [this](bool checked) {
      auto* d = std::get_if<RadioDelegate>(&m_delegate);
      if (!d || !d->group) return;
      // d points into m_delegate, and the slot connected to reported may call setDelegate or
      // delete the group. The group and the value are therefore copied before report, and both are
      // checked again after it.
      QPointer<RadioGroup> group = d->group;
      const QVariant value = d->value;
      // The group's owner decides; the mark shows the group's value afterwards.
      group->report(checked ? std::optional<QVariant>(value) : std::nullopt);
      // If the owner did not adopt the report, this sets the mark back to the group's value.
      if (group && m_radio) m_radio->setChecked(group->value() == std::optional<QVariant>(value));
    });
  }
  if (m_radio) {
    m_radio->setVisible(isRadio);
    if (auto* d = std::get_if<RadioDelegate>(&m_delegate)) {
      m_radio->setAccessibleName(m_tile->title());
      const auto sync = [this] {
        auto* rd = std::get_if<RadioDelegate>(&m_delegate);
        if (rd && rd->group && m_radio)
          m_radio->setChecked(rd->group->value() == std::optional<QVariant>(rd->value));
      };
      // Dropping the old connection first keeps a single sync per row, tied to the current group.
      // The connection uses m_radio as its context, so it ends with the mark.
      disconnect(m_radioSync);
      if (d->group) m_radioSync = connect(d->group, &RadioGroup::valueChanged, m_radio, sync);
      // Syncs once now, because valueChanged only fires on later changes.
      sync();
      // This is safe to repeat on every rebuild, since addRow ignores rows already present.
      if (d->group) d->group->addRow(this);
    }
  }

  // A radio row's mark and a switch row's switch take the side slots in place of any leading or
  // trailing widget that was set. Those widgets stay owned by the row but are not shown in the
  // tile.
  m_tile->setLeading(isRadio ? m_radio : m_leading.data());
  m_tile->setTrailing(isSwitch ? m_switch : m_trailing.data());
  // An explicit padding wins; otherwise a switch row gets 8 on the right instead of 16.
  m_tile->setPadding(m_padding.value_or(isSwitch ? QMargins(16, 0, 8, 0) : QMargins(16, 0, 16, 0)));

  if (isOpen && !m_container) {
    // The container is made once. Its first callback gives it the row's tile, and the second
    // builds the page from the delegate current at opening (an empty QWidget when there is no
    // content). The third passes the page's result to onChanged.
    m_container = new OpenContainer([this](std::function<void()>) { return m_tile; },
                                    [this](OpenContainer::Close) -> QWidget* {
                                      auto* d = std::get_if<OpenDelegate>(&m_delegate);
                                      return d && d->content ? d->content() : new QWidget;
                                    },
                                    [this](RouteResult result) {
                                      auto* d = std::get_if<OpenDelegate>(&m_delegate);
                                      if (d && d->onChanged)
                                        runGuarded(QStringLiteral("open row"), [&] { d->onChanged(result); });
                                    },
                                    this);
    // A press goes to the row itself, which opens the page as the view mode asks (a full page
    // in wide windows, growing out of the row only in the mobile view mode).
    m_container->setAttribute(Qt::WA_TransparentForMouseEvents, true);
  }
  if (m_container && !isOpen) {
    // The tile becomes this row's child again before the container goes, so deleting the container
    // cannot take the tile with it. setParent hides the tile, hence the show below.
    m_tile->setParent(this);
    m_container->deleteLater();
    m_container = nullptr;
  }
  m_tile->show();
  updateGeometry();
  // Lays out the container or the tile at the current size at once. The handler does not read its
  // event, so null is accepted.
  resizeEvent(nullptr);
}

void ListItem::activate() {
  // Empty functions are skipped; the others run inside runGuarded under the given label.
  const auto guard = [](const char* what, const std::function<void()>& fn) {
    if (fn) runGuarded(QString::fromLatin1(what), fn);
  };
  std::visit(
      [&](auto& d) {
        using T = std::decay_t<decltype(d)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          guard("row tap", m_onTap);
        } else if constexpr (std::is_same_v<T, OpenDelegate>) {
          openPage();
        } else if constexpr (std::is_same_v<T, OptionsDelegate>) {
          showOptions();
        } else if constexpr (std::is_same_v<T, InputDelegate>) {
          showInput();
        } else if constexpr (std::is_same_v<T, SwitchDelegate>) {
          // Clicking the switch runs its clicked handler, which flips the stored value and reports
          // it, just as a press on the switch does.
          if (m_switch) m_switch->click();
        } else if constexpr (std::is_same_v<T, RadioDelegate>) {
          // A tap on a radio row runs only onTap; the group is told of a choice only when the mark
          // itself is pressed.
          guard("radio row tap", d.onTap);
        }
      },
      m_delegate);
}

void ListItem::openPage() {
  const auto* d = std::get_if<OpenDelegate>(&m_delegate);
  if (!d) return;
  // The grow-out transition needs the container. Other view modes, or a row without a container,
  // get a full page through showExtend.
  if (viewModeFor(this) == ViewMode::mobile && m_container) {
    m_container->openContainer();
    return;
  }
  ExtendProps props;
  props.maxWidth = d->maxWidth;
  props.blur = d->blur;
  props.forcePage = true;
  // content and onChanged are copied into the callbacks because those may run after setDelegate
  // has replaced the delegate that d points into.
  auto content = d->content;
  auto onChanged = d->onChanged;
  showExtend(
      this, [content](QWidget*, SheetType) { return content ? content() : new QWidget; },
      [onChanged](RouteResult result) {
        if (onChanged) runGuarded(QStringLiteral("open row"), [&] { onChanged(result); });
      },
      props);
}

void ListItem::showOptions() {
  const auto* d = std::get_if<OptionsDelegate>(&m_delegate);
  if (!d) return;
  // Copied for the same reason as in openPage: the dialog's callback may run after this call
  // returns.
  auto onChanged = d->onChanged;
  OptionsDialog::show(this, d->title, d->options, d->value, d->textBuilder,
                      [onChanged](std::optional<QVariant> value) {
                        if (onChanged) runGuarded(QStringLiteral("options row"), [&] { onChanged(value); });
                      });
}

void ListItem::showInput() {
  const auto* d = std::get_if<InputDelegate>(&m_delegate);
  if (!d) return;
  InputDialogProps props;
  props.title = d->title;
  props.value = d->value;
  props.suffixText = d->suffixText;
  props.resetValue = d->resetValue;
  props.validator = d->validator;
  props.autovalidateMode = AutovalidateMode::onUserInteraction;
  auto onChanged = d->onChanged;
  InputDialog::show(this, props, [onChanged](std::optional<QString> value) {
    if (onChanged) runGuarded(QStringLiteral("input row"), [&] { onChanged(value); });
  });
}

// Size hints come from the tile even while the container fills the row.
QSize ListItem::sizeHint() const {
  return m_tile->sizeHint();
}

QSize ListItem::minimumSizeHint() const {
  return m_tile->minimumSizeHint();
}

int ListItem::heightForWidth(int width) const {
  return m_tile->heightForWidth(width);
}

void ListItem::paintEvent(QPaintEvent*) {
  const theme::ColorScheme s = theme::colorScheme(this);
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  if (m_ink) {
    // Hover shading counts only while the row is enabled; the press state comes from
    // QAbstractButton's isDown. A fully transparent layer paints nothing.
    const QColor layer = stateLayer(Qt::transparent, s.onSurface, m_hovered && isEnabled(), isDown());
    if (layer.alpha() > 0) p.fillPath(roundedRectPath(QRectF(rect()), m_top, m_bottom), layer);
  }
  if (showsFocusRing(this)) paintFocusRing(p, QRectF(rect()), m_top, m_bottom, s.secondary);
}

void ListItem::setInkEffects(bool on) {
  if (m_ink == on) return;
  m_ink = on;
  update();
}

void ListItem::resizeEvent(QResizeEvent*) {
  if (m_container)
    m_container->setGeometry(rect());
  else
    m_tile->setGeometry(rect());
}

void ListItem::enterEvent(QEnterEvent* event) {
  m_hovered = true;
  update();
  QAbstractButton::enterEvent(event);
}

void ListItem::leaveEvent(QEvent* event) {
  m_hovered = false;
  update();
  QAbstractButton::leaveEvent(event);
}

void ListItem::keyPressEvent(QKeyEvent* event) {
  const auto* d = std::get_if<RadioDelegate>(&m_delegate);
  const int key = event->key();
  const bool back = key == Qt::Key_Up || key == Qt::Key_Left;
  const bool forward = key == Qt::Key_Down || key == Qt::Key_Right;
  // Anything other than an unmodified arrow key on a grouped radio row goes to QAbstractButton
  // unchanged.
  if (!d || !d->group || (!back && !forward) || event->modifiers() != Qt::NoModifier) {
    QAbstractButton::keyPressEvent(event);
    return;
  }
  QList<ListItem*> shown;
  // Only visible, enabled rows take part, in the order they joined the group.
  for (ListItem* row : d->group->rows())
    if (row->isVisible() && row->isEnabled()) shown << row;
  const int at = shown.indexOf(this);
  // A row outside that list, or a single candidate, swallows the key without moving.
  if (at < 0 || shown.size() < 2) return;
  // Round the ends, as a group of radio buttons does.
  ListItem* next = shown[(at + (forward ? 1 : shown.size() - 1)) % shown.size()];
  // Adding size − 1 steps back without going negative. With three rows, Up from index 0 gives (0 +
  // 2) % 3 = 2, and Down from index 2 gives 3 % 3 = 0.
  next->setFocus(Qt::OtherFocusReason);
  // click goes through activate, so a radio row reached this way runs its onTap.
  if (d->group->arrowsChoose()) next->click();
}

bool ListItem::event(QEvent* event) {
  // A child's size-hint change arrives as LayoutRequest, and updateGeometry passes it on to
  // whatever layout holds the row.
  if (event->type() == QEvent::LayoutRequest) updateGeometry();
  return QAbstractButton::event(event);
}

}  // namespace velmora::ui
