#pragma once

// The outlined text field of forms and dialogs: a label on the outline, a placeholder, a suffix
// (a unit) and, under the field, the error line. The field grows with its text from a least to a
// most number of lines and scrolls beyond that. Enter either starts a new line or submits.
//
// Validation: validate() runs the validator and shows its message; with an autovalidate mode
// the field does so itself, on every change once the user has typed, or when it loses focus.

#include <QPlainTextEdit>
#include <QWidget>

#include <functional>
#include <optional>

namespace velmora::ui {

// Text to an error message, or none when the text is acceptable.
using TextValidator = std::function<std::optional<QString>(const QString&)>;

enum class AutovalidateMode { disabled, onUserInteraction, onUnfocus };
enum class EnterAction { newline, submit };

class GrowingTextField : public QWidget {
  Q_OBJECT
 public:
  explicit GrowingTextField(QWidget* parent = nullptr);

  void setLabel(const QString& label);
  QString label() const { return m_label; }
  void setHint(const QString& hint);
  void setSuffix(const QString& suffix);
  void setText(const QString& text);
  QString text() const;
  void setLines(int minLines, int maxLines);
  void setEnterAction(EnterAction action) { m_enter = action; }
  void setValidator(TextValidator validator) { m_validator = std::move(validator); }
  // An icon in front of the text and a control at its end, centred on the first line; the
  // field takes ownership.
  void setLeading(QWidget* leading);
  void setTrailing(QWidget* trailing);
  void setAutovalidateMode(AutovalidateMode mode) { m_mode = mode; }

  // Runs the validator and shows (or clears) its message; true when the text is acceptable.
  bool validate();
  const std::optional<QString>& errorText() const { return m_error; }
  // Shows a message of the caller's (none clears it).
  void setErrorText(std::optional<QString> error);
  // Lines of text shown now (between the least and the most).
  int visibleLines() const { return m_lines; }
  QPlainTextEdit* editor() const { return m_editor; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 signals:
  void textChanged(const QString& text);
  // Enter with the submit action.
  void submitted();
  // The field's height changed (more lines, an error line).
  void heightChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  int linesFor(int width) const;
  int lineHeight() const;
  int labelOffset() const;
  QRectF boxRect() const;
  int heightFor(int lines, bool error) const;
  void refit();

  int textLeft() const;
  int textRightInset() const;

  QPlainTextEdit* m_editor;
  QWidget* m_leading = nullptr;
  QWidget* m_trailing = nullptr;
  QString m_label;
  QString m_suffix;
  TextValidator m_validator;
  AutovalidateMode m_mode = AutovalidateMode::disabled;
  EnterAction m_enter = EnterAction::newline;
  std::optional<QString> m_error;
  int m_minLines = 1;
  int m_maxLines = 1;
  int m_lines = 1;
  bool m_interacted = false;
  bool m_hovered = false;
};

}  // namespace velmora::ui
