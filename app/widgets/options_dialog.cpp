/*
 * Builds a dialog of radio rows, one per option, inside a CommonDialog. makeParts creates the list
 * widget, the RadioGroup holding the current value and a ListItem for each option before the base
 * constructor runs, because CommonDialog takes the list as its content. The private constructor
 * then gives each row a delegate whose tap closes the route with that row's option. A report from
 * the group closes the route with the reported value, which may be none. show wraps the dialog in
 * showCommonDialog and hands the route's result to done.
 */
#include "widgets/options_dialog.h"

#include "widgets/list_item.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace velmora::ui {

OptionsDialog::Parts OptionsDialog::makeParts(const QVariantList& options,
                                              const std::optional<QVariant>& value,
                                              const std::function<QString(const QVariant&)>& textBuilder) {
  Parts parts;
  parts.list = new QWidget;
  // The group is parented to the list, so it lives exactly as long as the list does.
  parts.group = new RadioGroup(value, parts.list);
  // A choice here closes the dialog: arrows only move between the options.
  parts.group->setArrowsChoose(false);
  auto* column = new QVBoxLayout(parts.list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (const QVariant& option : options) {
    // Without a textBuilder, each row is labelled with the option's own string conversion.
    const QString text = textBuilder ? textBuilder(option) : option.toString();
    // Rows start with an empty tap action; the constructor fills it in once this exists.
    auto* row = new ListItem(text, RadioDelegate{option, parts.group, {}});
    parts.rows << row;
    column->addWidget(row);
  }
  return parts;
}

OptionsDialog::OptionsDialog(const QString& title, const QVariantList& options, std::optional<QVariant> value,
                             std::function<QString(const QVariant&)> textBuilder, QWidget* parent)
    : OptionsDialog(title, makeParts(options, value, textBuilder), parent) {}

// Delegating from the public constructor lets makeParts build the list before CommonDialog needs
// it, while keeping the group and rows for the members.
OptionsDialog::OptionsDialog(const QString& title, Parts parts, QWidget* parent)
    : CommonDialog(title, parts.list, {}, QMargins(8, 16, 8, 16), parent),
      m_group(parts.group),
      m_rows(parts.rows) {
  connect(m_group, &RadioGroup::reported, this, [this](std::optional<QVariant> v) { close(std::move(v)); });
  for (ListItem* row : m_rows) {
    // The option is read back from the delegate makeParts set. A row with any other delegate type
    // gets an empty QVariant.
    const auto* d = std::get_if<RadioDelegate>(&row->delegate());
    const QVariant option = d ? d->value : QVariant();
    RadioDelegate delegate{option, m_group, [this, option] { close(option); }};
    row->setDelegate(delegate);
  }
}

void OptionsDialog::close(std::optional<QVariant> value) {
  // A value becomes a result holding it and none becomes an empty result. popOf closes the route
  // this dialog lies in.
  Route::popOf(this, value ? RouteResult(*value) : RouteResult(std::nullopt));
}

void OptionsDialog::showEvent(QShowEvent* event) {
  CommonDialog::showEvent(event);
  // The dialog scrolls only on its first show; later shows keep the scroll position.
  if (m_scrolled) return;
  m_scrolled = true;
  // After the first frame, so the rows have their places.
  QMetaObject::invokeMethod(
      this,
      [this] {
        for (ListItem* row : m_rows) {
          const auto* d = std::get_if<RadioDelegate>(&row->delegate());
          // With no current value nothing matches. If several rows hold equal values, each is
          // scrolled to in turn and the last one wins.
          if (d && m_group->value() == std::optional<QVariant>(d->value))
            scrollArea()->ensureWidgetVisible(row, 0, 0);
        }
      },
      Qt::QueuedConnection);
}

Route* OptionsDialog::show(QWidget* context, const QString& title, const QVariantList& options,
                           std::optional<QVariant> value, std::function<QString(const QVariant&)> textBuilder,
                           std::function<void(std::optional<QVariant>)> done) {
  auto* dialog = new OptionsDialog(title, options, std::move(value), std::move(textBuilder));
  return showCommonDialog(context, dialog, {}, [done = std::move(done)](RouteResult result) {
    // done may be empty, in which case the result is dropped.
    if (done) done(result);
  });
}

}  // namespace velmora::ui
