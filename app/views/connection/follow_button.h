#pragma once

// The floating button of the requests and logs pages: the block sign while the list follows
// new entries, the vertical-align-top sign while it does not; a change of the sign turns and
// fades. Pressing it toggles following (it is checkable for assistive tools).

#include <QAbstractButton>
#include <QVariantAnimation>
#include <string>

namespace velmora::views {

class FollowButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit FollowButton(QWidget* parent = nullptr);

  void setFollowing(bool following);
  bool following() const { return isChecked(); }
  std::string iconName() const { return isChecked() ? "block" : "vertical_align_top"; }

  static constexpr int kSize = 56;
  static constexpr int kSwitchMs = 300;

  QSize sizeHint() const override { return QSize(kSize, kSize); }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  // The page decides: a press asks it to toggle, and it sets the new state.
  void nextCheckState() override {}

 private:
  QVariantAnimation m_switch;
  std::string m_previousIcon;
  bool m_hovered = false;
};

}  // namespace velmora::views
