#pragma once

// How the application talks to the user on screen: notices through the status manager,
// message dialogs and dialogs with a view of their own over the window, answers through
// callbacks.

#include <QPointer>
#include <QWidget>

#include "providers/ui_presenter.h"

namespace velmora::manager {

class StatusManagerState;

class ScreenPresenter : public UiPresenter {
 public:
  // Dialogs open over the window of `context`; notices go to `status`. Neither is owned.
  ScreenPresenter(StatusManagerState& status, QWidget* context);

  bool isReady() const override { return !context_.isNull(); }
  void showNotifier(const QString& text, const std::optional<MessageAction>& action) override;
  void showMessage(const MessageRequest& request, std::function<void(std::optional<bool>)> done) override;
  void showCommonDialog(QWidget* child, const DialogOptions& options,
                        std::function<void(std::optional<QVariant>)> done) override;

  // The message's text as a read-only, selectable view (spans styled, never read as markup).
  static QWidget* messageBody(const StyledText& message);

 private:
  StatusManagerState& status_;
  QPointer<QWidget> context_;
};

}  // namespace velmora::manager
