#pragma once

// A dialog that lists options as radio rows and closes with the one tapped (the current one
// included). A press on the current option's radio mark clears it and closes with no value, as
// does dismissing the dialog. The current option's row is scrolled into view when shown.

#include "widgets/dialog.h"

#include <QVariant>

#include <functional>
#include <optional>

namespace velmora::ui {

class ListItem;
class RadioGroup;

class OptionsDialog : public CommonDialog {
  Q_OBJECT
 public:
  OptionsDialog(const QString& title, const QVariantList& options, std::optional<QVariant> value,
                std::function<QString(const QVariant&)> textBuilder, QWidget* parent = nullptr);

  static Route* show(QWidget* context, const QString& title, const QVariantList& options,
                     std::optional<QVariant> value, std::function<QString(const QVariant&)> textBuilder,
                     std::function<void(std::optional<QVariant>)> done);

  const QList<ListItem*>& rows() const { return m_rows; }
  RadioGroup* group() const { return m_group; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct Parts {
    QWidget* list = nullptr;
    RadioGroup* group = nullptr;
    QList<ListItem*> rows;
  };
  static Parts makeParts(const QVariantList& options, const std::optional<QVariant>& value,
                         const std::function<QString(const QVariant&)>& textBuilder);
  OptionsDialog(const QString& title, Parts parts, QWidget* parent);
  void close(std::optional<QVariant> value);

  RadioGroup* m_group;
  QList<ListItem*> m_rows;
  bool m_scrolled = false;
};

}  // namespace velmora::ui
