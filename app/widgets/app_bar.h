#pragma once

// The app bar of pages and sheets: 56 px high, an optional leading control, the title (or a
// widget in its place, such as the search input) and a row of actions laid out by genActions.

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class QHBoxLayout;
class QLabel;

namespace velmora::ui {

class IconButton;

inline constexpr int kAppBarHeight = 56;

// The actions with a blank gap of `space` between neighbours and one gap of 8 at the end.
// The gaps are new fixed-width widgets; an empty list gives the trailing gap alone.
QList<QWidget*> genActions(const QList<QWidget*>& actions, int space = 4);
// Whether widget is a gap made by genActions (and its width).
bool isActionGap(const QWidget* widget);

class AppBar : public QWidget {
  Q_OBJECT
 public:
  enum class Leading {
    implied,  // a back button when the bar lies in a route that can be closed
    none,
    custom,
  };

  explicit AppBar(QWidget* parent = nullptr);

  void setTitle(const QString& title);
  QString title() const;
  // Shows widget in place of the title text (nullptr restores the text). The bar becomes its
  // parent; a widget replaced later is hidden, not deleted.
  void setTitleWidget(QWidget* widget);
  void setCenterTitle(bool centre);
  void setLeading(Leading mode, QWidget* custom = nullptr);
  // Laid out with genActions(actions, space). The bar becomes their parent; actions left out
  // of a later list are hidden, not deleted.
  void setActions(const QList<QWidget*>& actions, int space = 4);
  // Background; none: the scheme's surface colour. Transparent keeps what lies below.
  void setBackground(std::optional<QColor> color);
  // Icon colour of the bar's own buttons and actions; none: the scheme's.
  void setIconColor(std::optional<QColor> color);
  void setSideMargins(int margin);

  // The leading control now shown (nullptr when there is none).
  QWidget* leadingWidget() const { return m_leadingWidget; }
  const QList<QWidget*>& actionWidgets() const { return m_actionWidgets; }
  QLabel* titleLabel() const { return m_title; }

  QSize sizeHint() const override { return QSize(200, kAppBarHeight); }
  QSize minimumSizeHint() const override { return QSize(0, kAppBarHeight); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void rebuildLeading();
  void updateTitleSpacing();
  void applyColors();

  QHBoxLayout* m_row;
  QWidget* m_leadingBox;
  QWidget* m_titleSpacing = nullptr;
  QWidget* m_leadingWidget = nullptr;
  QPointer<QWidget> m_custom;
  Leading m_mode = Leading::implied;
  QLabel* m_title;
  QPointer<QWidget> m_titleWidget;
  QWidget* m_actionsBox;
  QList<QWidget*> m_actionWidgets;
  std::optional<QColor> m_background;
  std::optional<QColor> m_iconColor;
  bool m_centerTitle = false;
  int m_sideMargin = 0;
};

}  // namespace velmora::ui
