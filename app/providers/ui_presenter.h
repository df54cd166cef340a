#pragma once

// What the application core needs from the user interface to talk to the user:
// transient notices, message dialogs and dialogs with a view of their own. The
// widgets implement it; tests use a scripted one. Results come back through
// callbacks (never a nested event loop).

#include <QString>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "models/widget.h"

class QWidget;

// A piece of a message's text. Texts are shown as plain text (never as markup),
// so addresses and names from outside cannot inject anything.
struct TextSpan {
  enum class Style { body, link, headlineSmall, bodyMedium, titleMedium };
  QString text;
  Style style = Style::body;
  bool operator==(const TextSpan&) const = default;
};
using StyledText = std::vector<TextSpan>;

inline StyledText plainText(const QString& text) {
  return {TextSpan{text, TextSpan::Style::body}};
}
QString joinedText(const StyledText& text);

// A message dialog with every text resolved: title, the message (selectable, in a
// box 300 wide and at most 200 high), Cancel (only when cancelable) then Confirm.
struct MessageRequest {
  QString title;
  StyledText message;
  QString confirmText;
  QString cancelText;
  bool cancelable = true;
  bool dismissible = true;  // a tap on the dimmed area or a back request closes it (none)
};

struct DialogOptions {
  bool dismissible = true;  // a tap on the barrier closes it (with no value)
  bool filter = true;       // the background is blurred
};

class UiPresenter {
 public:
  virtual ~UiPresenter() = default;

  // Whether the user interface exists yet (notices and dialogs need it).
  virtual bool isReady() const { return true; }

  virtual void showNotifier(const QString& text, const std::optional<MessageAction>& action) = 0;
  // `done` is called once: true (confirm), false (cancel) or none (dismissed).
  virtual void showMessage(const MessageRequest& request, std::function<void(std::optional<bool>)> done) = 0;
  // Shows `child` as a modal dialog; `done` gets the value it was closed with (none when dismissed).
  virtual void showCommonDialog(QWidget* child, const DialogOptions& options,
                                std::function<void(std::optional<QVariant>)> done) = 0;
};
