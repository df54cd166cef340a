#include "pages/empty_page.h"

#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "theme/theme.h"
#include "widgets/paint.h"

namespace velmora::pages {

namespace {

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
    const QString text = label == PageLabel::profiles ? appLocalizations().nullProfileDesc()
                                                      : appLocalizations().nullTip(pageName(label));
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("emptyLabel"));
    label_->setTextFormat(Qt::PlainText);
    label_->setAlignment(Qt::AlignCenter);
    label_->setFont(ui::textFont(theme::TextRole::titleMedium));
    layout->addWidget(label_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const theme::ColorScheme s = theme::colorScheme(this);
    QPalette pal = label_->palette();
    if (pal.color(QPalette::WindowText) != s.onSurfaceVariant) {
      pal.setColor(QPalette::WindowText, s.onSurfaceVariant);
      label_->setPalette(pal);
    }
    QPainter p(this);
    p.fillRect(rect(), s.surface);
  }

 private:
  QLabel* label_;
};

}  // namespace

QWidget* makeEmptyPage(PageLabel label) {
  return new EmptyPage(label);
}

}  // namespace velmora::pages
