#pragma once

// Shared parts of the editor tests: a presenter that shows dialogs for real over the test
// window (the user's view of them) while message dialogs are answered from a script, and
// small helpers to find widgets by their accessible names.

#include <QAbstractButton>
#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QTest>
#include <deque>
#include <vector>

#include "providers/ui_presenter.h"
#include "widget_test_support.h"
#include "widgets/dialog.h"

namespace edtest {

class WindowPresenter final : public UiPresenter {
 public:
  QPointer<QWidget> context;
  std::vector<QString> notices;
  std::vector<MessageRequest> messages;
  std::deque<std::optional<bool>> answers;  // then none (dismissed)

  bool isReady() const override { return !context.isNull(); }
  void showNotifier(const QString& text, const std::optional<MessageAction>&) override {
    notices.push_back(text);
  }
  void showMessage(const MessageRequest& request, std::function<void(std::optional<bool>)> done) override {
    messages.push_back(request);
    std::optional<bool> answer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    done(answer);
  }
  void showCommonDialog(QWidget* child, const DialogOptions& options,
                        std::function<void(std::optional<QVariant>)> done) override {
    velmora::ui::showCommonDialog(
        context, child, velmora::ui::DialogOptions{options.dismissible, options.filter},
        [done = std::move(done)](velmora::ui::RouteResult r) { done(std::move(r)); });
  }
};

// Types text as key events carrying it (QTest::keyClicks takes Latin-1 only).
inline void typeText(QWidget* widget, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
    QApplication::sendEvent(widget, &release);
  }
}

template <class T = QAbstractButton>
T* byName(QWidget* root, const QString& name) {
  for (T* w : root->findChildren<T*>())
    if (w->accessibleName() == name && w->isVisibleTo(root)) return w;
  return nullptr;
}

}  // namespace edtest
