#pragma once

// A UiPresenter for tests: records every notice and message dialog, and answers
// message dialogs from a script (a queue of answers; an empty queue answers the
// default). Dialogs with a view of their own are answered the same way.

#include <QString>
#include <QVariant>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "providers/ui_presenter.h"

class ScriptedPresenter final : public UiPresenter {
 public:
  struct Notice {
    QString text;
    bool hasAction = false;
  };

  bool ready = true;
  std::vector<Notice> notices;
  std::vector<MessageRequest> messages;
  std::vector<DialogOptions> dialogs;

  // Answers of the next message dialogs, in order; then `defaultAnswer`.
  std::deque<std::optional<bool>> answers;
  std::optional<bool> defaultAnswer;
  // Answers of the next dialogs with a view; then none.
  std::deque<std::optional<QVariant>> dialogAnswers;
  // Held answers: the test calls them later (a dialog that stays open for a while).
  bool holdAnswers = false;
  std::vector<std::function<void(std::optional<bool>)>> heldMessages;

  bool isReady() const override { return ready; }

  void showNotifier(const QString& text, const std::optional<MessageAction>& action) override {
    notices.push_back({text, action.has_value()});
  }

  void showMessage(const MessageRequest& request, std::function<void(std::optional<bool>)> done) override {
    messages.push_back(request);
    if (holdAnswers) {
      heldMessages.push_back(std::move(done));
      return;
    }
    std::optional<bool> answer = defaultAnswer;
    if (!answers.empty()) {
      answer = answers.front();
      answers.pop_front();
    }
    done(answer);
  }

  void showCommonDialog(QWidget*, const DialogOptions& options,
                        std::function<void(std::optional<QVariant>)> done) override {
    dialogs.push_back(options);
    std::optional<QVariant> answer;
    if (!dialogAnswers.empty()) {
      answer = dialogAnswers.front();
      dialogAnswers.pop_front();
    }
    done(answer);
  }

  QStringList noticeTexts() const {
    QStringList out;
    for (const auto& n : notices) out << n.text;
    return out;
  }
};
