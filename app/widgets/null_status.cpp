/*
 * Builds the empty state of lists. illustrationSpec maps each Illustration to its asset path and
 * star backdrop, IllustrationView paints that backdrop with a ThemeAwareSvg child laid over its
 * whole area, and NullStatus stacks the view above a label in a column it places itself on resize.
 * ThemeAwareSvg reads its drawing once through loadAsset, whose cache is shared by every instance.
 * On each paint it recolours the text with the current scheme and reloads the renderer only when
 * that text has changed. A drawing that is missing or not valid SVG makes failed() true: the error
 * icon is painted instead, and IllustrationView falls back to a 200 × 200 box.
 */
#include "widgets/null_status.h"

#include "widgets/paint.h"
#include "widgets/tooltip_text.h"

#include "theme/icons.h"
#include "theme/theme.h"

#include <QFile>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

namespace velmora::ui {

IllustrationSpec illustrationSpec(Illustration illustration) {
  // The asset path comes from the name, so "proxy" gives ":/assets/images/empty/proxy.svg".
  // primary defaults to false, and only the log case passes true.
  const auto shape = [](const char* name, double points, double inner, double pointR, double valleyR,
                        double squash, double rotation, bool primary = false) {
    return IllustrationSpec{name, QStringLiteral(":/assets/images/empty/%1.svg").arg(QLatin1String(name)),
                            StarShape{points, inner, pointR, valleyR, squash, rotation}, primary};
  };
  switch (illustration) {
    case Illustration::proxy:
      return shape("proxy", 12, 0.8, 0.5, 0.4, 0.6, 0);
    case Illustration::data:
      return shape("data", 3, 1.0, 0.3, 0.5, 0.2, 0);
    case Illustration::profile:
      return shape("profile", 8, 0.6, 1.0, 0, 1.0, 0);
    case Illustration::script:
      return shape("script", 3, 0.6, 0.6, 0.2, 0.1, 0);
    case Illustration::rule:
      return shape("rule", 7, 0.3, 0.9, 0.1, 0, 0);
    case Illustration::connection:
      return shape("connection", 4, 0.1, 1.0, 0, 1.0, 45);
    case Illustration::log:
      return shape("log", 5, 0.8, 0.7, 0.1, 0.5, 0, true);
  }
  // Reached only for a value outside the seven listed cases, each of which returns; it falls back
  // to the data illustration.
  return shape("data", 3, 1.0, 0.3, 0.5, 0.2, 0);
}

// Each channel is written in base 16 and padded to two digits with '0', so rgb(10, 255, 0) becomes
// "#0aff00". The alpha channel is never read.
QString colorToHex(const QColor& color) {
  return QStringLiteral("#%1%2%3")
      .arg(color.red(), 2, 16, QLatin1Char('0'))
      .arg(color.green(), 2, 16, QLatin1Char('0'))
      .arg(color.blue(), 2, 16, QLatin1Char('0'))
      .toLower();
}

// Every placeholder contains an upper-case letter and every replacement is lower case, so a colour
// written by one replace cannot be matched again by a later one, whatever order they run in.
QByteArray recolorSvg(const QByteArray& svg, const theme::ColorScheme& s) {
  QByteArray out = svg;
  out.replace("#E8DEF8", colorToHex(s.secondaryContainer).toLatin1());
  out.replace("#6750A4", colorToHex(s.primary).toLatin1());
  out.replace("#FDF7FF", colorToHex(s.surface).toLatin1());
  out.replace("#C4C7C5", colorToHex(s.outlineVariant).toLatin1());
  return out;
}

// Results are cached per path in a function-local static, and failures are cached too: a path that
// could not be opened once is not read again.
std::optional<QByteArray> loadAsset(const QString& path) {
  static QHash<QString, std::optional<QByteArray>> store;
  if (auto it = store.constFind(path); it != store.constEnd()) return *it;
  std::optional<QByteArray> text;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) text = file.readAll();
  store.insert(path, text);
  return text;
}

ThemeAwareSvg::ThemeAwareSvg(const QString& assetName, QWidget* parent)
    : QWidget(parent), m_text(loadAsset(assetName)), m_renderer(std::make_unique<QSvgRenderer>()) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The text is kept only if the renderer accepts it, so an invalid drawing is treated like a
  // missing one and failed() reports both.
  if (m_text) {
    m_renderer->load(*m_text);
    if (!m_renderer->isValid()) m_text.reset();
  }
}

ThemeAwareSvg::~ThemeAwareSvg() = default;

QSize ThemeAwareSvg::sizeHint() const {
  // 48 × 48 fits the error icon drawn instead. A valid drawing with no default size gets 200 ×
  // 200.
  if (!m_text) return QSize(48, 48);
  const QSize natural = m_renderer->defaultSize();
  return natural.isEmpty() ? QSize(200, 200) : natural;
}

void ThemeAwareSvg::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const theme::ColorScheme s = theme::colorScheme(this);
  if (!m_text) {
    theme::drawIcon(p, QRectF(rect()), "error", s.error, 48);
    return;
  }
  // The recoloured text is rebuilt on every paint, but the renderer reloads only when it differs
  // from m_rendered. That happens on the first paint, because the constructor loaded the raw text
  // and m_rendered starts empty, and after each scheme change.
  const QByteArray text = recolorSvg(*m_text, s);
  if (text != m_rendered) {
    m_renderer->load(text);
    m_rendered = text;
  }
  // The drawing is drawn at its natural size and centred. A 200 × 200 drawing in a 240 × 220
  // widget starts at (20, 10); in a smaller widget the offsets go negative and the edges are cut
  // off.
  const QSizeF natural = QSizeF(sizeHint());
  m_renderer->render(
      &p, QRectF(QPointF((width() - natural.width()) / 2, (height() - natural.height()) / 2), natural));
}

IllustrationView::IllustrationView(Illustration illustration, QWidget* parent)
    : QWidget(parent), m_illustration(illustration) {
  // A fixed policy makes the layout use sizeHint, which is the drawing's size.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The drawing is a child sized to the whole view in resizeEvent, so it paints above the backdrop
  // painted here.
  m_svg = new ThemeAwareSvg(illustrationSpec(illustration).asset, this);
}

QColor IllustrationView::backdropColor() const {
  const theme::ColorScheme s = theme::colorScheme(this);
  // The colour is read from the current scheme on each call, so the backdrop follows a theme
  // change at its next repaint.
  return illustrationSpec(m_illustration).primaryBackdrop ? s.primaryContainer : s.secondaryContainer;
}

QSize IllustrationView::sizeHint() const {
  // The box takes the drawing's size; a failed drawing keeps the usual 200 × 200 backdrop.
  return m_svg->failed() ? QSize(200, 200) : m_svg->sizeHint();
}

void IllustrationView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(backdropColor());
  p.drawPath(starPath(illustrationSpec(m_illustration).star, QRectF(rect())));
}

void IllustrationView::resizeEvent(QResizeEvent*) {
  m_svg->setGeometry(rect());
}

// m_column is not put in a layout of this widget; resizeEvent places it by hand.
NullStatus::NullStatus(const QString& label, Illustration illustration, QWidget* parent) : QWidget(parent) {
  m_column = new QWidget(this);
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  m_illustration = new IllustrationView(illustration, m_column);
  column->addWidget(m_illustration, 0, Qt::AlignHCenter);
  auto* text = new TooltipText(label, theme::TextRole::titleMedium, m_column);
  m_text = text;
  text->setWeight(700);
  text->setMaxLines(3);
  text->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
  // The label's colour is onSurface passed through alpha(…, 204). The lambda runs once now and
  // again on each Theme::changed, and text is the connection's context, so the connection ends
  // with the label.
  const auto colour = [this, text] { text->setColor(alpha(theme::colorScheme(this).onSurface, 204)); };
  colour();
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, text, colour);
  column->addWidget(text);
  // The label is kept as the accessible name, and label() reads it back from there.
  setAccessibleName(label);
}

QString NullStatus::label() const {
  return accessibleName();
}

void NullStatus::setLabel(const QString& label) {
  m_text->setText(label);
  setAccessibleName(label);
}

void NullStatus::resizeEvent(QResizeEvent*) {
  // The width is the column's preferred width, but at least 240 and no more than the widget's
  // width. A preferred 180 in a 400-wide widget gives 240; in a 200-wide widget it gives 200.
  const int w = std::min(width(), std::max(m_column->sizeHint().width(), 240));
  const int h =
      std::min(height(), m_column->layout()->hasHeightForWidth() ? m_column->layout()->heightForWidth(w)
                                                                 : m_column->sizeHint().height());
  // Alignment (0, −0.25): centred across, a quarter of the way from the centre to the top.
  const int x = (width() - w) / 2;
  // 0.375 of the free height places the column a quarter of the way from the centre towards the
  // top: 0.5 − 0.25 × 0.5. With a height of 600 and h of 200, y is 150.
  const int y = int((height() - h) * 0.375);
  m_column->setGeometry(x, std::max(0, y), w, h);
}

}  // namespace velmora::ui
