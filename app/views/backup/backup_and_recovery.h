#pragma once

// Backup and recovery: the WebDAV account with its reachability mark, remote and local backup
// and recovery, and the recovery strategy. The page keeps no state of its own: the account and
// the strategy live in the configuration, and the page follows them.

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QWidget>
#include <optional>

#include "models/config.h"
#include "net/dav_client.h"
#include "widgets/buttons.h"
#include "widgets/fade_box.h"

namespace velmora::ui {
class CommonScaffold;
}  // namespace velmora::ui

namespace velmora::views {

class BackupAndRecovery : public QWidget {
  Q_OBJECT
 public:
  explicit BackupAndRecovery(QWidget* parent = nullptr);
  ~BackupAndRecovery() override;

  ui::CommonScaffold* scaffold() const { return scaffold_; }
  // The reachability of the current account: none while the check runs or without one.
  std::optional<bool> reachable() const { return reachable_; }
  net::DAVClient* client() const { return client_; }
  ui::TextButton* strategyButton() const { return strategyButton_; }

  // What the rows run.
  void showAddWebDAV(std::optional<DAV> dav);
  void handleChange(std::optional<QString> fileName);
  void handleUpdateRecoveryStrategy();
  QCoro::Task<void> backupOnLocal();
  QCoro::Task<void> handleRecoveryOnLocal();
  QCoro::Task<void> backupOnWebDAV();
  QCoro::Task<void> handleRecoveryOnWebDAV();

 signals:
  // The reachability check of the current account ended.
  void reachabilityChecked(bool reachable);

 private:
  void rebuild();
  void refreshStrategy();
  QWidget* accountRow(const DAV& dav);
  QCoro::Task<std::optional<RecoveryOption>> askRecoveryOption();

  ui::CommonScaffold* scaffold_;
  QPointer<net::DAVClient> client_;
  QPointer<ui::FadeThroughBox> mark_;
  QPointer<ui::TextButton> strategyButton_;
  std::optional<DAV> shownDav_;
  std::optional<bool> reachable_;
  int checkRound_ = 0;
};

}  // namespace velmora::views
