#include "pages/empty_page.h"

#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/null_status.h"

namespace velmora::pages {

namespace {

// Requests and connections share one illustration; any label not listed gets the data one.
ui::Illustration illustrationOf(PageLabel label) {
  switch (label) {
    case PageLabel::proxies:
      return ui::Illustration::proxy;
    case PageLabel::profiles:
      return ui::Illustration::profile;
    case PageLabel::requests:
    case PageLabel::connections:
      return ui::Illustration::connection;
    case PageLabel::logs:
      return ui::Illustration::log;
    default:
      return ui::Illustration::data;
  }
}

// The localized name is looked up by the label's enum name string.
QString pageName(PageLabel label) {
  const auto name = enumName(label);
  return appLocalizations().byName(QString::fromUtf8(name.data(), qsizetype(name.size())));
}

// The page's own surface, so a page never shows what lies behind it.
class EmptyPage : public QWidget {
 public:
  explicit EmptyPage(PageLabel label) {
    setObjectName(QStringLiteral("emptyPage_") + QString::fromUtf8(enumName(label).data()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    const QString text = appLocalizations().nullTip(pageName(label));
    layout->addWidget(new ui::NullStatus(text, illustrationOf(label), this));
  }

 protected:
  // The colour is read from the scheme at each paint, so a theme change shows on the next repaint.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), theme::colorScheme(this).surface);
  }
};

}  // namespace

QWidget* makeEmptyPage(PageLabel label) {
  return new EmptyPage(label);
}

}  // namespace velmora::pages
