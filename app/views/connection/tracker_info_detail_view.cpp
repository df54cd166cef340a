#include "views/connection/tracker_info_detail_view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/theme.h"
#include "views/connection/tracker_info_text.h"
#include "widgets/chip.h"
#include "widgets/flow_layout.h"
#include "widgets/paint.h"

namespace velmora::views {

namespace {
QLabel* selectableLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  label->setFocusPolicy(Qt::ClickFocus);
  label->setContextMenuPolicy(Qt::DefaultContextMenu);
  return label;
}
}  // namespace

TrackerInfoDetailView::TrackerInfoDetailView(TrackerInfo info, QWidget* parent)
    : QScrollArea(parent), m_info(std::move(info)) {
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* content = new QWidget(this);
  content->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 8, 0, 16);
  column->setSpacing(0);
  const QFont labelFont = ui::textFont(theme::TextRole::titleMedium);
  const QFont valueFont = ui::textFont(theme::TextRole::bodyMedium);
  for (const DetailRow& row : detailRows(m_info)) {
    auto* line = new QWidget(content);
    auto* h = new QHBoxLayout(line);
    h->setContentsMargins(16, 8, 16, 8);
    h->setSpacing(24);
    auto* label = selectableLabel(row.label, line);
    label->setFont(labelFont);
    h->addWidget(label, 0, Qt::AlignTop);
    if (row.chains) {
      auto* chips = new QWidget(line);
      auto* flow = new ui::FlowLayout(chips, 8, 8);
      flow->setContentsMargins(0, 0, 0, 0);
      flow->setAlignment(Qt::AlignRight);
      for (const auto& chain : m_info.chains) {
        auto* chip = new ui::CommonChip(
            QString::fromStdString(chain), [] {}, ChipType::action, {}, chips);
        chip->setAccessibleName(QString::fromStdString(chain));
        flow->addWidget(chip);
      }
      chips->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      chips->setObjectName(QStringLiteral("detailChains"));
      h->addWidget(chips, 1, Qt::AlignTop);
      m_rows.append(qMakePair(label, static_cast<QLabel*>(nullptr)));
    } else {
      auto* value = selectableLabel(row.value, line);
      value->setFont(valueFont);
      value->setWordWrap(true);
      value->setAlignment(Qt::AlignRight | Qt::AlignTop);
      value->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
      h->addWidget(value, 1, Qt::AlignTop);
      m_rows.append(qMakePair(label, value));
    }
    column->addWidget(line);
  }
  column->addStretch(1);
  setWidget(content);
  viewport()->setAutoFillBackground(false);
}

QList<QPair<QString, QString>> TrackerInfoDetailView::rowTexts() const {
  QList<QPair<QString, QString>> out;
  for (const auto& [label, value] : m_rows)
    out.append(qMakePair(label->text(), value ? value->text() : QString()));
  return out;
}

}  // namespace velmora::views
