#pragma once

// The usage of a subscription: a 6 px bar of used ÷ total (full when used reaches the total)
// over the text "used / total · expiry", where the expiry is the local date (yyyy-MM-dd) or
// "Long term effective" when the subscription has none. Nothing is shown without a total.

#include "models/profile.h"

#include <QWidget>

#include <optional>

namespace velmora::ui {

struct SubscriptionDisplay {
  QString text;
  double progress = 0;  // 0..1
  bool operator==(const SubscriptionDisplay&) const = default;
};

// None when there is no info or its total is 0. An expiry outside the dates that can be shown
// reads as no expiry.
std::optional<SubscriptionDisplay> subscriptionDisplay(const std::optional<SubscriptionInfo>& info);

class SubscriptionInfoView : public QWidget {
  Q_OBJECT
 public:
  explicit SubscriptionInfoView(std::optional<SubscriptionInfo> info = std::nullopt,
                                QWidget* parent = nullptr);

  void setInfo(std::optional<SubscriptionInfo> info);
  const std::optional<SubscriptionDisplay>& display() const { return m_display; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return QSize(0, sizeHint().height()); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::optional<SubscriptionDisplay> m_display;
  bool m_shown = false;  // setInfo has run
};

}  // namespace velmora::ui
