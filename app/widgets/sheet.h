#pragma once

// Secondary content that adapts to the view mode: a bottom sheet (showSheet) or a full page
// (showExtend) in the mobile view mode, a side sheet at the right edge otherwise.

#include <QWidget>
#include <functional>
#include <optional>

#include "widgets/overlay.h"
#include "widgets/side_sheet.h"

namespace velmora::ui {

class AppBar;
class CommonScaffold;

enum class SheetType { page, bottomSheet, sideSheet };

struct SheetProps {
  bool isScrollControlled = false;
  bool operator==(const SheetProps&) const = default;
};

struct ExtendProps {
  std::optional<double> maxWidth;  // none: 360
  bool blur = true;
  bool forcePage = false;
  bool operator==(const ExtendProps&) const = default;
};

inline constexpr int kSideSheetWidth = 360;

// Builds the content for the form it is shown in; context is the caller's widget.
using SheetBuilder = std::function<QWidget*(QWidget* context, SheetType type)>;

// Mobile view: a modal bottom sheet; otherwise a side sheet 360 wide over a blurred window.
Route* showSheet(QWidget* context, const SheetBuilder& builder, RouteDone done = {}, SheetProps props = {});
// Mobile view or forcePage: a full page; otherwise a side sheet (maxWidth, blur as given).
Route* showExtend(QWidget* context, const SheetBuilder& builder, RouteDone done = {}, ExtendProps props = {});

// The modal bottom sheet: at most 9/16 of the height unless scroll-controlled; closes on a tap
// on the dimmed area and on a downward drag.
class BottomSheetRoute : public Route {
  Q_OBJECT
 public:
  BottomSheetRoute(QWidget* content, bool isScrollControlled);

  static constexpr int kForwardMs = 250;
  static constexpr int kReverseMs = 200;
  static constexpr int kMaxWidth = 640;

  bool isScrollControlled() const { return m_scrollControlled; }

 protected:
  int forwardMs() const override { return kForwardMs; }
  int reverseMs() const override { return kReverseMs; }
  QRect contentRect() const override { return contentRectAt(1.0); }
  QRect contentRectAt(double t) const override;
  void paintBarrier(QPainter& painter, double t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool m_scrollControlled;
  double m_dragStart = -1;
  double m_dragOffset = 0;
};

// The frame of sheet content: an app bar that follows the sheet type, and the body.
class AdaptiveSheetScaffold : public QWidget {
  Q_OBJECT
 public:
  AdaptiveSheetScaffold(SheetType type, const QString& title, QWidget* body,
                        const QList<QWidget*>& actions = {}, QWidget* parent = nullptr);

  SheetType type() const { return m_type; }
  AppBar* appBar() const { return m_appBar; }
  // The close button of a side sheet without actions (nullptr otherwise).
  QWidget* closeButton() const { return m_close; }
  QWidget* dragHandle() const { return m_handle; }
  CommonScaffold* scaffold() const { return m_scaffold; }

 private:
  SheetType m_type;
  AppBar* m_appBar;
  QWidget* m_close = nullptr;
  QWidget* m_handle = nullptr;
  CommonScaffold* m_scaffold = nullptr;
};

}  // namespace velmora::ui
