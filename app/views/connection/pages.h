#pragma once

// The builders of the connections, requests and logs pages for the navigation.

class QWidget;

namespace velmora::views {

QWidget* buildConnectionsView();
QWidget* buildRequestsView();
QWidget* buildLogsView();

}  // namespace velmora::views
