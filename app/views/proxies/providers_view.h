#pragma once

// The providers sheet: the engine's proxy and rule providers with their age, entry count and
// usage, a Sync chip for HTTP providers, an Upload chip for all, and Sync all in the app bar.

#include <qcoro/qcorotask.h>

#include <QWidget>

#include "models/core.h"
#include "widgets/sheet.h"

class QVBoxLayout;

namespace velmora::views::proxies {

// The age line of a row: the age text, then "  ·  <count> entries" when count is not 0; empty
// when the provider was never updated.
QString providerDesc(const ExternalProvider& provider);

// Refreshes one provider: marked updating, refreshed, its record fetched again (a provider the
// engine returns no record for is unmarked, so it never keeps spinning); the engine's error text.
QCoro::Task<QString> refreshProvider(ExternalProvider provider);
// Sync all: every provider at once; one message lists the failures.
QCoro::Task<void> updateProviders();
// Sync: for an HTTP provider, with a dialog on failure.
QCoro::Task<void> syncProvider(ExternalProvider provider);
// Upload: a picked file written into the provider's path (only inside the data folder) and
// loaded into the engine.
QCoro::Task<void> sideLoadProvider(ExternalProvider provider);

class ProvidersView : public QWidget {
  Q_OBJECT
 public:
  explicit ProvidersView(ui::SheetType type, QWidget* parent = nullptr);
  QWidget* syncAllButton() const { return m_syncAll; }
  // Section titles and row titles as shown, in order.
  QStringList shownTexts() const;

 private:
  void rebuild();
  QWidget* m_body;
  QVBoxLayout* m_rows;
  QWidget* m_syncAll;
  std::vector<ExternalProvider> m_shown;
  std::vector<ExternalProvider> m_last;
  bool m_built = false;
};

}  // namespace velmora::views::proxies
