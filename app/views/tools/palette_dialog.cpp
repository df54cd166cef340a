/*
 * Builds the palette dialog. A colour picker writes to one ColorNotifier. Below it sits a colour
 * scheme box that holds a filled button whose text is the colour in hex. Every change of the
 * notifier refreshes that text, the button's accessible name and the box's primary colour. Cancel
 * pops the route with no value; Confirm pops it with the notifier's ARGB value as a qint64.
 */
#include "views/tools/palette_dialog.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "widgets/buttons.h"
#include "widgets/color_picker.h"
#include "widgets/color_scheme_box.h"
#include "widgets/overlay.h"

namespace velmora::views {

// Masking with 0xFFFFFF drops alpha and the padding keeps six digits: 0x80000A0B becomes 0x000A0B
// and reads "#000A0B".
QString colorHexText(QRgb argb) {
  return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')).toUpper();
}

namespace {
QList<QWidget*> paletteActions() {
  const auto& l = appLocalizations();
  return {new ui::TextButton(l.cancel()), new ui::TextButton(l.confirm())};
}
}  // namespace

// The content widget is made before the base constructor runs, so the same widget is both what the
// dialog shows and what the column layout is built on.
PaletteDialog::PaletteDialog(QWidget* parent) : PaletteDialog(new QWidget, parent) {}

PaletteDialog::PaletteDialog(QWidget* content, QWidget* parent)
    : ui::CommonDialog(appLocalizations().palette(), content, paletteActions(), std::nullopt, parent) {
  setObjectName(QStringLiteral("paletteDialog"));
  // The notifier starts at ARGB 0, which is what Confirm returns when the picker is never touched.
  m_notifier = new ui::ColorNotifier(QColor::fromRgba(0x00000000), this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addSpacing(8);
  m_palette = new ui::Palette(m_notifier);
  m_palette->setFixedSize(250, 250);
  column->addWidget(m_palette, 0, Qt::AlignHCenter);
  column->addSpacing(24);
  m_preview = new ui::TextButton(QString(), ui::TextButton::Kind::filled);
  m_preview->setFocusPolicy(Qt::NoFocus);
  m_box = new ui::PrimaryColorBox(std::nullopt, m_preview);
  column->addWidget(m_box, 0, Qt::AlignHCenter);
  connect(m_notifier, &ui::ColorNotifier::changed, this, [this] { preview(); });
  // Called once here so that the button and the box show the starting colour before any change
  // arrives.
  preview();
  // Index 0 is Cancel and index 1 is Confirm, as paletteActions builds them; the cast relies on
  // both being TextButtons.
  for (int i = 0; i < 2; ++i) {
    auto* button = static_cast<QAbstractButton*>(actions()[i]);
    button->setAccessibleName(button->text());
    connect(button, &QAbstractButton::clicked, this, [this, i] {
      if (i == 0)
        ui::Route::popOf(this);
      else
        ui::Route::popOf(this, QVariant(qint64(m_notifier->value().rgba())));
    });
  }
}

QString PaletteDialog::previewText() const {
  return m_preview->text();
}

void PaletteDialog::preview() {
  const QColor c = m_notifier->value();
  m_preview->setText(colorHexText(c.rgba()));
  m_preview->setAccessibleName(m_preview->text());
  // The colour is rebuilt from rgb() so the box always gets an opaque colour, even when the picked
  // one has alpha below full.
  m_box->setPrimaryColor(QColor::fromRgb(c.rgb()));
  // The hex text can change width, so the layout is asked to recompute the button's size.
  m_preview->updateGeometry();
}

}  // namespace velmora::views
