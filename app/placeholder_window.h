#pragma once

// A small themed window until the real screens exist: the engine link's status, the
// current profile, the groups with their chosen proxies and the traffic, refreshed from
// the state. It also shows notices and message dialogs (in the window, no nested loop).

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "providers/ui_presenter.h"

class Store;
class QLabel;
class QPushButton;
class QTimer;

namespace velmora::app {

class PlaceholderWindow : public QWidget, public UiPresenter {
  Q_OBJECT
 public:
  explicit PlaceholderWindow(const Store& store, QWidget* parent = nullptr);
  ~PlaceholderWindow() override;

  // Called instead of closing (the exit sequence decides when the process ends).
  void setCloseHandler(std::function<void()> handler) { closeHandler_ = std::move(handler); }

  // The texts shown now, for checks and screenshots.
  QString statusText() const;
  QString profileText() const;
  QString groupsText() const;
  QString trafficText() const;

  // UiPresenter
  bool isReady() const override { return true; }
  void showNotifier(const QString& text, const std::optional<MessageAction>& action) override;
  void showMessage(const MessageRequest& request, std::function<void(std::optional<bool>)> done) override;
  void showCommonDialog(QWidget* child, const DialogOptions& options,
                        std::function<void(std::optional<QVariant>)> done) override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void refresh();
  void applyColors();
  void finishMessage(std::optional<bool> answer);

  const Store& store_;
  QLabel* title_ = nullptr;
  QLabel* status_ = nullptr;
  QLabel* profile_ = nullptr;
  QLabel* groups_ = nullptr;
  QLabel* traffic_ = nullptr;
  QLabel* notice_ = nullptr;
  QTimer* noticeTimer_ = nullptr;
  QWidget* messagePanel_ = nullptr;
  QLabel* messageTitle_ = nullptr;
  QLabel* messageText_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* confirm_ = nullptr;
  // Open questions, newest last: the newest is shown and answered first, then the one below
  // it comes back, as stacked dialogs do. Each keeps its own answer.
  struct OpenMessage {
    MessageRequest request;
    std::function<void(std::optional<bool>)> done;
  };
  std::vector<OpenMessage> messages_;
  void showTopMessage();
  std::function<void()> closeHandler_;
};

}  // namespace velmora::app
