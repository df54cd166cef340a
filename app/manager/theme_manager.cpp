/*
 * Pushes the store's theme settings into the theme service, once at construction and again on
 * every ThemeSetting change. It reports the watched view's size to a callback when the view is set
 * and on each resize of that view.
 */
#include "manager/theme_manager.h"

#include <QEvent>
#include <QWidget>

#include "providers/store.h"
#include "providers/watch.h"
#include "theme/theme.h"
#include "theme/theme_props.h"
#include "theme/typography.h"

namespace velmora::manager {

ThemeManager::ThemeManager(const Store& store, theme::Theme* theme,
                           std::function<void(ViewSize)> updateViewSize, QObject* parent)
    : QObject(parent), store_(store), theme_(theme), updateViewSize_(std::move(updateViewSize)) {
  applySettings();
  watch(this, store_, slices({Slice::ThemeSetting}), [this] { applySettings(); });
}

double ThemeManager::textScale(const TextScale& setting, double platformScale) {
  return theme::effectiveTextScale(setting.enable, setting.scale, platformScale);
}

void ThemeManager::applySettings() {
  // theme_ is a QPointer, so a theme service that has been destroyed is skipped here.
  if (theme_) theme_->setSettings(theme::settingsFrom(store_.config().themeProps));
}

void ThemeManager::setView(QWidget* view) {
  // The old view is detached first, so its later resizes stop reporting. Passing nullptr stops all
  // reporting.
  if (view_) view_->removeEventFilter(this);
  view_ = view;
  if (!view_) return;
  view_->installEventFilter(this);
  if (updateViewSize_) updateViewSize_(ViewSize{double(view_->width()), double(view_->height())});
}

bool ThemeManager::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_ && event->type() == QEvent::Resize && updateViewSize_)
    updateViewSize_(ViewSize{double(view_->width()), double(view_->height())});
  return QObject::eventFilter(watched, event);
}

}  // namespace velmora::manager
