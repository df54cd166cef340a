/*
 * A fixed-width, one-line text field with a drop-down button laid over its end. The popup box
 * builds the button, which opens the menu below itself, and builds the menu from entries().
 * Choosing an entry replaces the field's text through setText, while the field still accepts any
 * typed text. resizeEvent keeps the button placed over the field's line of text.
 */
#include "features/overwrite/rule_target_field.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "enum/enum.h"
#include "widgets/buttons.h"
#include "widgets/popup.h"
#include "widgets/text_field.h"

namespace velmora::overwrite {

namespace {
constexpr int kButtonSize = 40;
}

QStringList RuleTargetField::entries() {
  QStringList out;
  // Both data and size are passed, so the wire text need not end in a terminator; the order here
  // is the menu's order.
  for (RuleTarget t : {RuleTarget::DIRECT, RuleTarget::REJECT, RuleTarget::MATCH})
    out << QString::fromLatin1(wireText(t).data(), qsizetype(wireText(t).size()));
  return out;
}

RuleTargetField::RuleTargetField(const QString& label, QWidget* parent) : QWidget(parent) {
  setFixedWidth(kWidth);
  m_field = new ui::GrowingTextField;
  m_field->setObjectName(QStringLiteral("ruleTarget"));
  m_field->setLabel(label);
  m_field->setLines(1, 1);
  m_field->setEnterAction(ui::EnterAction::submit);  // one line: Enter adds no line break
  m_field->editor()->setAccessibleName(label);
  // Room for the menu button at the field's end.
  m_field->editor()->setContentsMargins(0, 0, kButtonSize - 8, 0);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_field);
  m_menu = new ui::CommonPopupBox(
      [label](ui::CommonPopupBox::Open open) -> QWidget* {
        auto* button = new ui::IconButton("arrow_drop_down");
        button->setAccessibleName(label);
        button->setFixedSize(kButtonSize, kButtonSize);
        QObject::connect(button, &QAbstractButton::clicked, button,
                         [open] { open(QPointF(0, kButtonSize)); });
        return button;
      },
      [this]() -> QWidget* {
        std::vector<PopupMenuItemData> items;
        for (const QString& entry : entries())
          items.push_back(
              PopupMenuItemData{entry.toStdString(), [this, entry] { setText(entry); }, {}, false, {}});
        auto* popup = new ui::CommonPopupMenu(std::move(items));
        popup->setMaximumHeight(kMenuMaxHeight);
        return popup;
      },
      this);
  // Raised so that the button stays above the field it overlaps and receives the clicks.
  m_menu->raise();
}

QString RuleTargetField::text() const {
  return m_field->text();
}

void RuleTargetField::setText(const QString& text) {
  m_field->setText(text);
}

void RuleTargetField::resizeEvent(QResizeEvent*) {
  // On the outline's line of text, at the end (the error line below stays free).
  const QSize s = m_menu->sizeHint();
  // This centres the button in a 56-pixel band that starts 8 pixels below the field's top. For
  // example, a 40-pixel button with the field at y 0 gets a top of 8 + 8 = 16. The x position
  // leaves 4 pixels at the right edge, and the top is clamped at 0.
  const int top = m_field->y() + 8 + (56 - s.height()) / 2;
  m_menu->setGeometry(width() - s.width() - 4, std::max(0, top), s.width(), s.height());
}

}  // namespace velmora::overwrite
