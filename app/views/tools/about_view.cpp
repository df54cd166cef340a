/*
 * Builds the about page as a BaseScaffold. Its header shows the mark, name and version, and is
 * wrapped in a DeveloperModeDetector. A description follows, then a section with an update-check
 * row. The detector's callback sets developerMode in the store's AppSetting slice and shows a
 * notice. The update row starts the app controller's checkUpdate as a detached task when a
 * controller exists.
 */
#include "views/tools/about_view.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/tools/developer_mode_detector.h"
#include "widgets/app_icon.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/tooltip_text.h"

namespace velmora::views {

namespace {

// A fixed 64 by 64 widget that paints the app's mark over its whole rectangle.
class MarkImage : public QWidget {
 public:
  MarkImage() { setFixedSize(64, 64); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    ui::AppIcon::paintMark(p, QRectF(rect()));
  }
};

// The stretches above and below centre the name and version against the 64-pixel mark, and the
// stretch factor of 1 gives the texts the rest of the row's width.
QWidget* header() {
  auto* row = new QWidget;
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(16);
  line->addWidget(new MarkImage);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  auto* name = new ui::TooltipText(QStringLiteral("Velmora"), theme::TextRole::headlineSmall);
  name->setObjectName(QStringLiteral("aboutName"));
  auto* version = new ui::TooltipText(globalState().packageInfo.version, theme::TextRole::labelLarge);
  version->setObjectName(QStringLiteral("aboutVersion"));
  texts->addStretch(1);
  texts->addWidget(name);
  texts->addWidget(version);
  texts->addStretch(1);
  line->addLayout(texts, 1);
  return row;
}

void enableDeveloperMode(QWidget* context) {
  Q_UNUSED(context);
  // Stored whether or not it was on already; the notice shows every time.
  globalState().store().update<Slice::AppSetting>([](AppSettingProps s) {
    s.developerMode = true;
    return s;
  });
  globalState().showNotifier(appLocalizations().developerModeEnableTip());
}

}  // namespace

AboutView::AboutView(Scheduler* scheduler, QWidget* parent)
    : ui::BaseScaffold(appLocalizations().about(), {}, nullptr, parent) {
  setObjectName(QStringLiteral("aboutView"));
  const auto& l = appLocalizations();
  auto* block = new QWidget;
  auto* column = new QVBoxLayout(block);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(0);
  // The header is handed to the detector, and its taps are counted there. The scheduler is passed
  // through; the detector falls back to the process-wide one on nullptr.
  m_detector = new DeveloperModeDetector(
      header(), [this] { enableDeveloperMode(this); }, scheduler);
  column->addWidget(m_detector);
  column->addSpacing(24);
  auto* desc = new ui::TooltipText(l.desc(), theme::TextRole::bodySmall);
  desc->setMaxLines(8);
  column->addWidget(desc);

  m_checkUpdate = new ui::ListItem(l.checkUpdate());
  // Without an app controller, the tap does nothing.
  m_checkUpdate->setOnTap([] {
    if (auto* c = globalState().appController<controller::AppController>())
      detach(c->checkUpdate(), QStringLiteral("checkUpdate"));
  });
  QList<QWidget*> widgets{block};
  widgets << ui::generateSection({m_checkUpdate}, l.more(), false, false);
  setBody(ui::generateListView(widgets));
}

}  // namespace velmora::views
