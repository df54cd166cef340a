#pragma once

// The port dialog of the basic configuration: the mixed port, and behind the chevron the HTTP,
// SOCKS, redirect and transparent-proxy ports. Submit (or Enter in a field) checks the shown
// fields and writes all five; a folded field is checked only for being a whole number and, when
// it is not one, the fields unfold with its message. The four further ports are off at 0, folded
// or unfolded. Reset asks first, then writes 7890 and four zeros.

#include <QList>
#include <QStringList>

#include "widgets/dialog.h"

class QPropertyAnimation;

namespace velmora::ui {
class CommonExpandIcon;
class GrowingTextField;
class MinIconButton;
class TextButton;
}  // namespace velmora::ui

namespace velmora::views {

class PortDialog : public ui::CommonDialog {
  Q_OBJECT
 public:
  // Filled once with the stored ports; later changes of the store do not reach the fields.
  explicit PortDialog(QWidget* parent = nullptr);

  // Shows a new dialog over the window of context (a tap beside it closes it unwritten).
  static ui::Route* open(QWidget* context);

  // Mixed, HTTP, SOCKS, redirect and transparent-proxy fields, in this order.
  const QList<ui::GrowingTextField*>& fields() const { return m_fields; }
  static QStringList labels();
  bool isExpanded() const { return m_expanded; }
  ui::MinIconButton* moreButton() const { return m_moreButton; }
  ui::TextButton* resetButton() const { return m_reset; }
  ui::TextButton* submitButton() const { return m_submit; }

  void handleUpdate();
  void handleReset();
  void handleMore();

  static constexpr int kFoldMs = 200;

 private:
  struct Parts {
    QList<ui::GrowingTextField*> fields;
    QWidget* more = nullptr;
    QWidget* form = nullptr;
    QWidget* actions = nullptr;
    ui::MinIconButton* moreButton = nullptr;
    ui::CommonExpandIcon* expandIcon = nullptr;
    ui::TextButton* reset = nullptr;
    ui::TextButton* submit = nullptr;
  };
  static Parts makeParts();
  PortDialog(Parts parts, QWidget* parent);
  std::optional<QString> validateField(int index, const QString& text) const;
  void setExpanded(bool expanded);

  QList<ui::GrowingTextField*> m_fields;
  QWidget* m_more = nullptr;
  QPropertyAnimation* m_fold = nullptr;
  ui::MinIconButton* m_moreButton = nullptr;
  ui::CommonExpandIcon* m_expandIcon = nullptr;
  ui::TextButton* m_reset = nullptr;
  ui::TextButton* m_submit = nullptr;
  bool m_expanded = false;
};

}  // namespace velmora::views
