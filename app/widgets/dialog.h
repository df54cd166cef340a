#pragma once

// The standard dialog frame (title, content that scrolls inside a box of bounded size, actions)
// and the modal route that shows it over a dimmed window.

#include <QImage>
#include <QMargins>
#include <QWidget>
#include <optional>

#include "widgets/overlay.h"
#include "widgets/side_sheet.h"

class QLabel;
class QScrollArea;

namespace velmora::ui {

class CommonDialog : public QWidget {
  Q_OBJECT
 public:
  CommonDialog(const QString& title, QWidget* child, const QList<QWidget*>& actions = {},
               std::optional<QMargins> padding = std::nullopt, QWidget* parent = nullptr);

  // The content box for a view: width min(max(W − 40, 0), 300), height up to min(H − 40, 500).
  static QSize contentBoxLimit(const QSize& view);

  // Lays the dialog out for a view of that size and returns the dialog's size. The content
  // box keeps its limits, and shrinks further only where the dialog would not fit the view.
  QSize sizeForView(const QSize& view);
  // The view the dialog is laid out for: the route it shows in (the window below its title
  // bar), else its window.
  QSize viewSize() const;
  // The content box as laid out by the last sizeForView (dialog coordinates).
  QRect contentBox() const;
  QScrollArea* scrollArea() const { return m_scroll; }
  QWidget* child() const { return m_child; }
  QLabel* titleLabel() const { return m_title; }
  const QList<QWidget*>& actions() const { return m_actions; }

  static constexpr int kRadius = 28;
  static constexpr int kPadding = 24;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place();

  QLabel* m_title;
  QScrollArea* m_scroll;
  QWidget* m_child;
  QList<QWidget*> m_actions;
  QWidget* m_actionRow;
  QMargins m_padding;
  QSize m_box;
};

struct DialogOptions {
  bool dismissible = true;  // a tap on the dimmed area or a back request closes it with no value
  bool filter = true;       // the window behind is blurred
};

// A dialog comes in over 150 ms, fading in during the first 30 % while it grows from 80 % of
// its size (decelerating), and leaves over 75 ms, fading out at its size. The dimmed area
// behind it is named "Dismiss" for assistive tools.
class DialogRoute : public Route {
  Q_OBJECT
 public:
  DialogRoute(QWidget* dialog, DialogOptions options);

  static constexpr int kDurationMs = 150;
  static constexpr int kReverseMs = 75;
  static constexpr QRgb kBarrier = 0x61000000;
  bool barrierDismissible() const override { return m_options.dismissible; }
  bool closesOnBack() const override { return m_options.dismissible; }
  bool blurs() const { return m_options.filter; }

  struct Look {
    double opacity = 1;
    double scale = 1;
  };
  // The dialog's look at animation value t (0..1), coming in or going out.
  static Look lookAt(double t, bool leaving);

 protected:
  int forwardMs() const override { return kDurationMs; }
  int reverseMs() const override { return kReverseMs; }
  QRect contentRect() const override;
  bool usesSnapshot() const override { return true; }
  void prepare() override;
  void refreshBackdrop() override;
  void paintBarrier(QPainter& painter, double t) override;
  void paintTransition(QPainter& painter, const QPixmap& content, double t) override;

 private:
  void grabBackground();

  DialogOptions m_options;
  QImage m_background;
};

// Shows dialog (usually a CommonDialog) modally above the window of context; done gets the
// value it was closed with (Route::popOf(widget, value)), none when dismissed.
DialogRoute* showCommonDialog(QWidget* context, QWidget* dialog, DialogOptions options = {},
                              RouteDone done = {});

}  // namespace velmora::ui
