#pragma once

// The "PRE" corner banner over the top-end corner of the window for pre-release builds;
// release builds show nothing.

#include <QWidget>

namespace velmora::manager {

class AppEnvManager : public QWidget {
  Q_OBJECT
 public:
  // Covers the top-end corner of `parent` while `isPre`.
  AppEnvManager(bool isPre, QWidget* parent);

  static constexpr int kSize = 60;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void place();
};

}  // namespace velmora::manager
