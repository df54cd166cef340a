#pragma once

// The find panel laid over the top of the editor while the find controller is open: the
// search field with the "Aa" (case) and ".*" (regular expression) toggles, the match text
// ("none" or "2/7"), previous and next (disabled without a result) and close. One row 60 px
// high (the field at most 360 px wide); in the mobile view mode two lines, 112 px high.

#include <QAbstractButton>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

class QLabel;
class QBoxLayout;

namespace velmora::ui {
class MinIconButton;
}

namespace velmora::views {

class FindController;

// The panel's search field: outlined, body-medium text, Enter moves to the next match.
class FindField : public QLineEdit {
  Q_OBJECT
 public:
  explicit FindField(QWidget* parent = nullptr);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// A 28 x 28 toggle showing a short text, tonal filled while on.
class FindToggle : public QAbstractButton {
  Q_OBJECT
 public:
  FindToggle(const QString& text, const QString& accessibleName, QWidget* parent = nullptr);
  QSize sizeHint() const override { return QSize(28, 28); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  bool m_hovered = false;
};

class FindPanel : public QWidget {
  Q_OBJECT
 public:
  explicit FindPanel(FindController* controller, QWidget* parent = nullptr);

  static constexpr int kMobileHeight = 104 + 8;
  static constexpr int kHeight = 52 + 8;
  static constexpr int kFieldMaxWidth = 360;

  void setMobile(bool mobile);
  bool isMobile() const { return m_mobile; }

  FindField* field() const { return m_field; }
  QLabel* matchLabel() const { return m_match; }
  ui::MinIconButton* previousButton() const { return m_previous; }
  ui::MinIconButton* nextButton() const { return m_next; }
  ui::MinIconButton* closeButton() const { return m_close; }
  FindToggle* caseToggle() const { return m_case; }
  FindToggle* regexToggle() const { return m_regex; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void refresh();
  void relayout();

  QPointer<FindController> m_controller;
  bool m_mobile = false;
  FindField* m_field;
  FindToggle* m_case;
  FindToggle* m_regex;
  QLabel* m_match;
  ui::MinIconButton* m_previous;
  ui::MinIconButton* m_next;
  ui::MinIconButton* m_close;
  QWidget* m_input;
  QWidget* m_status;
  QBoxLayout* m_layout;
};

}  // namespace velmora::views
