#pragma once

// Points the operating system's proxy at the engine while it runs with the system-proxy
// switch on, and clears what it set otherwise. Every change of the proxy state sends one command;
// the first state (at start-up, engine not yet running) clears what a previous run of this
// program left, and only that.

#include "manager/proxy.h"
#include "models/selector_state.h"
#include "providers/selector.h"

#include <QObject>

namespace velmora::manager {

class ProxyManager : public QObject {
  Q_OBJECT
 public:
  ProxyManager(Selector<ProxyState>& state, Proxy& proxy, QObject* parent = nullptr);

 private:
  void updateProxy(const ProxyState& state, bool first);

  Proxy& proxy_;
};

}  // namespace velmora::manager
