#pragma once

// The memory tile: this process's resident memory plus the engine's, polled every 2 s while
// the tile can be seen; a press asks the engine to collect garbage. The last value is kept
// for the whole run, so a tile shown again starts with it.

#include <QObject>

#include <cstdint>
#include <memory>

#include "views/dashboard/dashboard_tile.h"

class Scheduler;

namespace velmora::views::dashboard {

// The process-wide last measured value (bytes), shared by every memory tile.
class MemoryState : public QObject {
  Q_OBJECT
 public:
  static MemoryState& instance();
  qint64 value() const { return m_value; }
  void setValue(qint64 value);

 signals:
  void changed(qint64 value);

 private:
  qint64 m_value = 0;
};

class MemoryText;

class MemoryInfoTile : public DashboardTile {
  Q_OBJECT
 public:
  static constexpr int kIntervalMs = 2000;
  // `scheduler` nullptr: the process-wide one.
  explicit MemoryInfoTile(QWidget* parent = nullptr, Scheduler* scheduler = nullptr);
  ~MemoryInfoTile() override;

  QString valueText() const;
  bool isPolling() const { return m_timer != 0 || m_busy; }
  int polls() const { return m_polls; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void poll();
  void arm();
  void stop();
  void refresh();
  Scheduler& scheduler() const;

  Scheduler* m_scheduler;
  std::uint64_t m_timer = 0;
  bool m_busy = false;
  int m_polls = 0;
  MemoryText* m_text;
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace velmora::views::dashboard
