#pragma once

// One transient notice as a card: at most three lines of text, cut with an ellipsis, that
// the user can swipe away sideways. The notice layer animates its arrival and departure. For
// screen readers the card is an alert whose name is the whole text, announced when it shows.

#include <QWidget>

#include <optional>
#include <string>

namespace velmora::manager {

class NoticeCard : public QWidget {
  Q_OBJECT
 public:
  NoticeCard(std::string id, const QString& text, QWidget* parent = nullptr);

  const std::string& id() const { return id_; }
  QString text() const { return text_; }
  // The lines as painted at the current width (three at most, the last cut with "…").
  QStringList shownLines() const;

  static constexpr int kMaxWidth = 500;
  static constexpr int kMinHeight = 54;
  static constexpr int kMaxLines = 3;
  static constexpr double kRadius = 14;
  static constexpr double kElevation = 10;
  // A drag farther than this share of the width dismisses the card.
  static constexpr double kDismissShare = 0.4;

  // Height for a width (the text wrapped, at least kMinHeight).
  int heightFor(int width) const;
  QSize sizeHint() const override;

 signals:
  void dismissed(const std::string& id);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  QStringList layoutLines(int textWidth) const;

  std::string id_;
  QString text_;
  double dragX_ = 0;
  std::optional<double> pressX_;
  bool announced_ = false;
};

}  // namespace velmora::manager
