/*
 * Each builder returns a new widget with no parent, for the navigation to place and own.
 */
#include "views/connection/pages.h"

#include "views/connection/connections_view.h"
#include "views/connection/logs_view.h"
#include "views/connection/requests_view.h"

namespace velmora::views {

QWidget* buildConnectionsView() {
  return new ConnectionsView();
}

QWidget* buildRequestsView() {
  return new RequestsView();
}

QWidget* buildLogsView() {
  return new LogsView();
}

}  // namespace velmora::views
