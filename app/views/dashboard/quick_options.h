#pragma once

// The quick-switch tiles: TUN and the system proxy. Each shows its main flag as a switch and
// opens a sheet of its setting rows when the card is pressed anywhere else.

#include "providers/store.h"
#include "views/dashboard/dashboard_tile.h"

namespace velmora::ui {
class CommonSwitch;
}

namespace velmora::views::dashboard {

class QuickOptionTile : public DashboardTile {
  Q_OBJECT
 public:
  ui::CommonSwitch* switchControl() const { return m_switch; }
  // Opens the options sheet.
  void showOptions();

 protected:
  QuickOptionTile(DashboardWidget kind, const QString& label, std::string icon, Slices deps,
                  QWidget* parent = nullptr);
  virtual bool value() const = 0;
  virtual void write(bool on) const = 0;
  virtual QString sheetTitle() const = 0;
  virtual QList<QWidget*> sheetRows() const = 0;
  void refresh();

 private:
  ui::CommonSwitch* m_switch;
};

class TunButtonTile : public QuickOptionTile {
  Q_OBJECT
 public:
  explicit TunButtonTile(QWidget* parent = nullptr);

 protected:
  bool value() const override;
  void write(bool on) const override;
  QString sheetTitle() const override;
  QList<QWidget*> sheetRows() const override;
};

class SystemProxyButtonTile : public QuickOptionTile {
  Q_OBJECT
 public:
  explicit SystemProxyButtonTile(QWidget* parent = nullptr);

 protected:
  bool value() const override;
  void write(bool on) const override;
  QString sheetTitle() const override;
  QList<QWidget*> sheetRows() const override;
};

}  // namespace velmora::views::dashboard
