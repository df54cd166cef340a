#pragma once

// Keeps the theme service in step with the theme settings (colours, brightness mode, text
// scale) and reports the size of the view below it to the application on every layout.

#include <QObject>
#include <QPointer>

#include <functional>

#include "models/app_state.h"
#include "models/config.h"

class Store;

namespace velmora::theme {
class Theme;
}

namespace velmora::manager {

class ThemeManager : public QObject {
  Q_OBJECT
 public:
  // `theme` may be nullptr (no theme service: only the view size is reported).
  // `updateViewSize` receives the view's size after each layout.
  ThemeManager(const Store& store, theme::Theme* theme, std::function<void(ViewSize)> updateViewSize,
               QObject* parent = nullptr);

  // The text scale in force: the setting's own when enabled, else the platform's;
  // always within 0.8–1.4.
  static double textScale(const TextScale& setting, double platformScale);

  // The widget whose size is the view size (the content below the title bar).
  void setView(QWidget* view);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applySettings();

  const Store& store_;
  QPointer<theme::Theme> theme_;
  std::function<void(ViewSize)> updateViewSize_;
  QPointer<QWidget> view_;
};

}  // namespace velmora::manager
