#pragma once

// The engine's connection state in the dashboard's app bar: a green check while connected, a
// spinner with "Connecting..." while connecting, an error-coloured restart button with
// "Disconnected" when the link is down. The owner decides what a press does.

#include <QAbstractButton>
#include <QVariantAnimation>

#include "enum/enum.h"

namespace velmora::views::dashboard {

class CoreStatusButton : public QAbstractButton {
  Q_OBJECT
 public:
  explicit CoreStatusButton(QWidget* parent = nullptr);

  void setStatus(CoreStatus status);
  CoreStatus status() const { return m_status; }
  // The text shown beside the mark (none while connected).
  QString label() const;
  // The state as assistive tools read it (the description).
  QString spokenState() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  // The accent behind the check of a connected engine.
  static constexpr QRgb kConnectedColor = 0xFF69F0AE;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void syncSpinner();

  CoreStatus m_status = CoreStatus::connecting;
  bool m_hovered = false;
  QVariantAnimation m_spin;
};

}  // namespace velmora::views::dashboard
