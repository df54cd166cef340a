/*
 * Runs `apply` once now and again on every LanguageChange event the widget receives. Both runs go
 * through runGuarded under the "texts" label. The filter object is parented to the widget, so the
 * binding ends when the widget is destroyed.
 */
#include "widgets/retranslate.h"

#include <QEvent>
#include <QWidget>

#include "base/guarded.h"

namespace velmora::ui {

namespace {

class TextBinding final : public QObject {
 public:
  TextBinding(QWidget* widget, std::function<void()> apply) : QObject(widget), apply_(std::move(apply)) {
    widget->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) runGuarded(QStringLiteral("texts"), apply_);
    // Returning false still lets the widget handle the language change itself.
    return false;
  }

 private:
  std::function<void()> apply_;
};

}  // namespace

void bindTexts(QWidget* widget, std::function<void()> apply) {
  runGuarded(QStringLiteral("texts"), apply);
  new TextBinding(widget, std::move(apply));
}

}  // namespace velmora::ui
