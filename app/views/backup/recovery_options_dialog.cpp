/*
 * Builds the restore-choice dialog: a titled dialog whose body is a list of two rows, one for each
 * RecoveryOption, with no action buttons. Pressing a row closes the route with that option's int
 * value wrapped in a QVariant. optionOf turns the closing result back into the enum, so a caller
 * awaits the route and passes its result through optionOf.
 */
#include "views/backup/recovery_options_dialog.h"

#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/list_item.h"
#include "widgets/overlay.h"

namespace velmora::views {

namespace {
QWidget* optionsList() {
  const auto& l = appLocalizations();
  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The order of this array is the order the rows appear in, with profiles only first.
  const std::pair<QString, RecoveryOption> rows[] = {{l.recoveryProfiles(), RecoveryOption::onlyProfiles},
                                                     {l.recoveryAll(), RecoveryOption::all}};
  for (const auto& [text, choice] : rows) {
    const RecoveryOption option = choice;  // clang 14 cannot capture a structured binding
    auto* row = new ui::ListItem(text);
    // Each row's object name is "recovery_" followed by the enum's name, so every row can be
    // looked up by name.
    row->setObjectName(QStringLiteral("recovery_") +
                       QString::fromUtf8(enumName(option).data(), qsizetype(enumName(option).size())));
    // The option travels as a plain int because the route result is a QVariant; optionOf reads it
    // back.
    row->setOnTap([row, option] { ui::Route::popOf(row, QVariant(int(option))); });
    column->addWidget(row);
  }
  return list;
}
}  // namespace

RecoveryOptionsDialog::RecoveryOptionsDialog(QWidget* parent)
    : ui::CommonDialog(appLocalizations().recovery(), optionsList(), {}, std::nullopt, parent) {
  setObjectName(QStringLiteral("recoveryOptionsDialog"));
}

std::optional<RecoveryOption> RecoveryOptionsDialog::optionOf(const std::optional<QVariant>& result) {
  // A dismissed dialog gives no result, and a result that cannot become an int also gives none.
  if (!result || !result->canConvert<int>()) return std::nullopt;
  const int value = result->toInt();
  // Each known value is matched explicitly, so an int that matches neither option gives none
  // instead of being cast to the enum.
  if (value == int(RecoveryOption::onlyProfiles)) return RecoveryOption::onlyProfiles;
  if (value == int(RecoveryOption::all)) return RecoveryOption::all;
  return std::nullopt;
}

}  // namespace velmora::views
