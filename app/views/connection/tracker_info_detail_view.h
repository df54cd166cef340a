#pragma once

// Every known attribute of one connection or request as label and value rows whose texts can be
// selected and copied. It shows the entry as it was when opened; later refreshes leave it alone.

#include <QScrollArea>

#include "models/common.h"

class QLabel;

namespace velmora::views {

class TrackerInfoDetailView : public QScrollArea {
  Q_OBJECT
 public:
  explicit TrackerInfoDetailView(TrackerInfo info, QWidget* parent = nullptr);

  const TrackerInfo& info() const { return m_info; }
  // The label and value texts of the rows, in order (the chains row's value is its chips).
  QList<QPair<QString, QString>> rowTexts() const;

 private:
  TrackerInfo m_info;
  QList<QPair<QLabel*, QLabel*>> m_rows;
};

}  // namespace velmora::views
