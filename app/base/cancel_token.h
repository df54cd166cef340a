#pragma once

#include <QObject>
#include <memory>

namespace velmora::net {

// A caller's handle to abandon running requests. Cancelling is permanent.
class CancelToken : public QObject {
  Q_OBJECT
 public:
  static std::shared_ptr<CancelToken> create() { return std::make_shared<CancelToken>(); }

  bool isCancelled() const { return m_cancelled; }
  void cancel() {
    if (m_cancelled) return;
    m_cancelled = true;
    emit cancelled();
  }

 signals:
  void cancelled();

 private:
  bool m_cancelled = false;
};

}  // namespace velmora::net
