/*
 * Builds and runs the port dialog. makeParts creates the five fields, the foldable box and the
 * action row before the CommonDialog base is built, because the base constructor takes the form
 * and actions; the private constructor then keeps pointers to them. Folding animates the box's
 * maximumHeight. Validation checks each field against the others. Submit and Reset write through
 * updateClashConfig and then close the route.
 */
#include "views/config/port_dialog.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPropertyAnimation>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/config/config_validators.h"
#include "views/config/setting_rows.h"
#include "widgets/buttons.h"
#include "widgets/compact_buttons.h"
#include "widgets/dialog_fit.h"
#include "widgets/fade_box.h"
#include "widgets/motion.h"
#include "widgets/text_field.h"

namespace velmora::views {

namespace {

// Gap above the first further field and between each further field.
constexpr int kFieldGap = 24;
constexpr int kTopGap = 8;

// One-line field where Enter submits and checks start once the user edits; it starts with the
// stored port as text.
ui::GrowingTextField* portField(const QString& label, std::int64_t value) {
  auto* field = new ui::GrowingTextField;
  field->setLabel(label);
  field->editor()->setAccessibleName(label);
  field->setLines(1, 1);
  field->setEnterAction(ui::EnterAction::submit);
  field->setAutovalidateMode(ui::AutovalidateMode::onUserInteraction);
  field->setText(QString::number(value));
  return field;
}

// The form: the mixed-port field, then the box of the four further fields.
QWidget* form(const QList<ui::GrowingTextField*>& fields, QWidget* more) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, kTopGap, 0, 0);
  column->setSpacing(0);
  column->addWidget(fields[0]);
  // The layout is set on the box so its needed height follows the fields; setExpanded measures
  // that height.
  auto* moreColumn = new QVBoxLayout(more);
  moreColumn->setContentsMargins(0, kFieldGap, 0, 0);
  moreColumn->setSpacing(kFieldGap);
  for (int i = 1; i < fields.size(); ++i) moreColumn->addWidget(fields[i]);
  column->addWidget(more);
  column->addStretch(1);
  return box;
}

}  // namespace

// Label order matches the field order, the values in makeParts and the ports written in
// handleUpdate, so one index ties all four together.
QStringList PortDialog::labels() {
  const auto& l = appLocalizations();
  return {l.mixedPort(), l.port(), l.socksPort(), l.redirPort(), l.tproxyPort()};
}

PortDialog::Parts PortDialog::makeParts() {
  Parts p;
  const ClashConfig& c = globalState().config().patchClashConfig;
  const std::int64_t values[] = {c.mixedPort, c.port, c.socksPort, c.redirPort, c.tproxyPort};
  const QStringList names = labels();
  for (int i = 0; i < 5; ++i) p.fields << portField(names[i], values[i]);
  // The dialog starts folded: zero height and hidden, matching m_expanded false.
  p.more = new QWidget;
  p.more->setMaximumHeight(0);
  p.more->setVisible(false);
  p.form = form(p.fields, p.more);

  // Actions: the chevron at the left end; Reset and Submit at the right, 4 apart.
  p.actions = new QWidget;
  p.actions->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(p.actions);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const auto& l = appLocalizations();
  p.moreButton = new ui::MinIconButton(std::string(), l.more(), true);
  // The icon sits on the button as a child and ignores the mouse, so clicks reach the button. If
  // the button is 40x40 and the icon 24x24, it moves to (8, 8).
  p.expandIcon = new ui::CommonExpandIcon(false, p.moreButton);
  p.expandIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
  const QSize button = p.moreButton->sizeHint();
  p.moreButton->setFixedSize(button);
  p.expandIcon->move((button.width() - p.expandIcon->width()) / 2,
                     (button.height() - p.expandIcon->height()) / 2);
  p.reset = new ui::TextButton(l.reset());
  p.submit = new ui::TextButton(l.submit());
  row->addWidget(p.moreButton);
  row->addStretch(1);
  row->addWidget(p.reset);
  row->addSpacing(4);
  row->addWidget(p.submit);
  return p;
}

// Delegates so all parts exist before the base dialog is given them.
PortDialog::PortDialog(QWidget* parent) : PortDialog(makeParts(), parent) {}

PortDialog::PortDialog(Parts parts, QWidget* parent)
    : ui::CommonDialog(appLocalizations().port(), parts.form, {parts.actions}, std::nullopt, parent),
      m_fields(parts.fields),
      m_more(parts.more),
      m_moreButton(parts.moreButton),
      m_expandIcon(parts.expandIcon),
      m_reset(parts.reset),
      m_submit(parts.submit) {
  setObjectName(QStringLiteral("PortDialog"));
  // The frame pushes its actions to the right; this row uses both ends itself.
  if (auto* frameRow = parts.actions->parentWidget() ? parts.actions->parentWidget()->layout() : nullptr)
    if (frameRow->count() > 0 && frameRow->itemAt(0)->spacerItem()) delete frameRow->takeAt(0);
  // Each validator captures its own index so the field can exclude its own text. A height change,
  // such as an error line appearing, refits the dialog.
  for (int i = 0; i < m_fields.size(); ++i) {
    m_fields[i]->setValidator([this, i](const QString& text) { return validateField(i, text); });
    connect(m_fields[i], &ui::GrowingTextField::submitted, this, &PortDialog::handleUpdate);
    connect(m_fields[i], &ui::GrowingTextField::heightChanged, this, [this] { ui::refitDialog(this); });
  }
  // One animation serves both opening and closing; setExpanded sets its end points each time.
  m_fold = new QPropertyAnimation(m_more, "maximumHeight", this);
  m_fold->setEasingCurve(QEasingCurve::OutQuad);
  connect(m_fold, &QVariantAnimation::valueChanged, this, [this] { ui::refitDialog(this); });
  // Once open, the height limit is lifted; once closed, the box is hidden so it takes no space.
  connect(m_fold, &QAbstractAnimation::finished, this, [this] {
    if (m_expanded)
      m_more->setMaximumHeight(QWIDGETSIZE_MAX);  // open for good: a field may grow its error line
    else
      m_more->setVisible(false);
    ui::refitDialog(this);
  });
  connect(m_moreButton, &QAbstractButton::clicked, this, &PortDialog::handleMore);
  connect(m_reset, &QAbstractButton::clicked, this, &PortDialog::handleReset);
  connect(m_submit, &QAbstractButton::clicked, this, &PortDialog::handleUpdate);
  // Focusing the dialog lands on the mixed-port field.
  setFocusProxy(m_fields[0]);
}

ui::Route* PortDialog::open(QWidget* context) {
  return ui::showCommonDialog(context, new PortDialog);
}

// Passes this field's label and the current texts of the other four fields to validatePort.
std::optional<QString> PortDialog::validateField(int index, const QString& text) const {
  QStringList others;
  for (int i = 0; i < m_fields.size(); ++i)
    if (i != index) others << m_fields[i]->text();
  return validatePort(labels()[index], text, others);
}

void PortDialog::setExpanded(bool expanded) {
  // The same state returns early, so the animation is not restarted.
  if (expanded == m_expanded) return;
  m_expanded = expanded;
  m_expandIcon->setExpanded(expanded);
  // The box must be visible before measuring and animating, whether opening or closing.
  m_more->setVisible(true);
  // Measures at the wider of the box and the mixed field, since the folded box itself may have no
  // width yet.
  const int full = m_more->layout()->totalHeightForWidth(std::max(m_more->width(), m_fields[0]->width()));
  // When fully open, the limit is QWIDGETSIZE_MAX, so with full = 300 closing runs from 300 to 0.
  // A reversal mid-fold starts from the current limit.
  const int from = std::min(m_more->maximumHeight(), full);
  // Stopping first replaces any fold still running.
  m_fold->stop();
  m_fold->setStartValue(from);
  m_fold->setEndValue(expanded ? full : 0);
  ui::motion::run(m_fold, kFoldMs);
}

void PortDialog::handleMore() {
  setExpanded(!m_expanded);
}

void PortDialog::handleUpdate() {
  bool ok = true;
  // Shown fields: every rule.
  for (int i = 0; i < m_fields.size(); ++i)
    if (i == 0 || m_expanded) ok = m_fields[i]->validate() && ok;
  // Folded fields: only a number can be written. One that is not unfolds the fields with its message.
  if (!m_expanded) {
    QList<std::pair<int, QString>> failures;
    // Only fields 1 to 4 are checked here; field 0 is always shown and was validated above.
    for (int i = 1; i < m_fields.size(); ++i) {
      const QString text = m_fields[i]->text();
      if (text.isEmpty())
        failures.append({i, appLocalizations().emptyTip(labels()[i])});
      else if (!parseWholeInteger(text))
        failures.append({i, appLocalizations().numberTip(labels()[i])});
    }
    if (!failures.isEmpty()) {
      // Unfolding first lets the error messages be seen on the fields.
      setExpanded(true);
      for (const auto& [i, message] : failures) m_fields[i]->setErrorText(message);
      ok = false;
    }
  }
  // Any failure leaves the dialog open and nothing written.
  if (!ok) return;
  std::int64_t ports[5];
  // Falls back to 0 for text that does not parse.
  for (int i = 0; i < 5; ++i) ports[i] = parseWholeInteger(m_fields[i]->text()).value_or(0);
  updateClashConfig([&](ClashConfig& c) {
    c.mixedPort = ports[0];
    c.port = ports[1];
    c.socksPort = ports[2];
    c.redirPort = ports[3];
    c.tproxyPort = ports[4];
  });
  // Closes the dialog after the five ports are written.
  ui::Route::popOf(this);
}

void PortDialog::handleReset() {
  // A guarded pointer is used because the dialog may close while the confirmation is shown; it is
  // popped only if it still exists.
  QPointer<PortDialog> self(this);
  auto confirm = [](QPointer<PortDialog> dialog) -> QCoro::Task<void> {
    MessageOptions options;
    options.message = plainText(appLocalizations().resetTip());
    auto asking = globalState().showMessage(std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    if (answer != true) co_return;
    // Takes defaults from a default-constructed ClashConfig for the five port fields only, leaving
    // every other setting as stored.
    updateClashConfig([](ClashConfig& c) {
      const ClashConfig defaults;
      c.mixedPort = defaults.mixedPort;
      c.port = defaults.port;
      c.socksPort = defaults.socksPort;
      c.redirPort = defaults.redirPort;
      c.tproxyPort = defaults.tproxyPort;
    });
    if (dialog) ui::Route::popOf(dialog);
  };
  detach(confirm(self), QStringLiteral("port reset"));
}

}  // namespace velmora::views
