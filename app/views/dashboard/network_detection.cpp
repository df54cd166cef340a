/*
 * Shows the result of the controller's public-address check. A header holds an icon or a country
 * flag, a title, and an info button that opens a tip message; below it a TileValue shows the
 * address. The constructor reads the current detection state and follows detectionChanged when
 * both the controller and its detection exist. Otherwise the tile stays in a loading state.
 * setState picks one of three shown states and records its name in m_shown.
 */
#include "views/dashboard/network_detection.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "controller/detection_state.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "theme/theme.h"
#include "views/dashboard/outside_text.h"
#include "views/dashboard/tile_value.h"
#include "widgets/buttons.h"
#include "widgets/card.h"
#include "widgets/emoji_text.h"
#include "widgets/fade_box.h"
#include "widgets/icon_glyph.h"
#include "widgets/tooltip_text.h"

namespace velmora::views::dashboard {

// Each letter maps to a regional indicator symbol by its offset from 'A'. For example, "DE" gives
// U+1F1E6+3 and U+1F1E6+4, and that pair displays as one flag. The input is upper-cased first, so
// "de" gives the same result.
QString countryCodeToEmoji(const QString& countryCode) {
  const QString code = countryCode.toUpper();
  if (code.size() != 2) return countryCode;
  char32_t points[2];
  for (int i = 0; i < 2; ++i) points[i] = char32_t(0x1F1E6 + (int(code[i].unicode()) - int('A')));
  return QString::fromUcs4(points, 2);
}

NetworkDetectionTile::NetworkDetectionTile(QWidget* parent)
    : DashboardTile(DashboardWidget::networkDetection, parent) {
  auto* holder = new QWidget;
  auto* column = new QVBoxLayout(holder);
  const QMargins pad = ui::InfoHeader::baseInfoEdgeInsets();
  // The top and right insets are 8 less than the base insets. The value row adds 8 back on the
  // right, so only the header row, with its info button, reaches closer to the edge.
  column->setContentsMargins(pad.left(), pad.top() - 8, pad.right() - 8, 8);
  column->setSpacing(0);
  auto* header = new QHBoxLayout;
  header->setSpacing(8);
  m_icon = new ui::IconGlyph("network_check", ui::CommonCard::kIconSize);
  header->addWidget(m_icon);
  m_flag = new ui::EmojiText({}, theme::TextRole::titleMedium);
  m_flag->setObjectName(QStringLiteral("detectionFlag"));
  m_flag->setMaxLines(1);
  header->addWidget(m_flag);
  auto* label = new ui::TooltipText(appLocalizations().networkDetection(), theme::TextRole::titleSmall);
  header->addWidget(label, 1);
  m_info = new ui::IconButton("info_outline");
  m_info->setIconSize(18);
  m_info->setPadding(6);
  m_info->setObjectName(QStringLiteral("detectionInfoButton"));
  m_info->setAccessibleName(appLocalizations().networkDetection() + QLatin1Char(' ') +
                            appLocalizations().tip());
  m_info->setFocusPolicy(Qt::StrongFocus);
  connect(m_info, &QAbstractButton::clicked, this, [] {
    MessageOptions options =
        messageOptions(appLocalizations().tip(), plainText(appLocalizations().detectionTip()));
    options.cancelable = false;
    detach(globalState().showMessage(std::move(options)), QStringLiteral("detectionTip"));
  });
  header->addWidget(m_info);
  column->addLayout(header);
  auto* valueRow = new QHBoxLayout;
  valueRow->setContentsMargins(0, 0, 8, 0);
  m_valueBox = new TileValue(QStringLiteral("detectionValue"));
  m_valueBox->setObjectName(QStringLiteral("detectionValueBox"));
  valueRow->addWidget(m_valueBox, 1);
  column->addLayout(valueRow, 1);
  auto* card = new ui::CommonCard(holder);
  setCard(card);
  // The header's texts take the on-surface-variant colour.
  const theme::ColorScheme s = theme::colorScheme(this);
  m_icon->setColor(s.onSurfaceVariant);
  label->setColor(s.onSurfaceVariant);

  // The state starts as loading with no address. This is what the tile shows when no controller or
  // detection exists.
  NetworkDetectionState state{true, std::nullopt};
  auto* controller = globalState().appController<controller::AppController>();
  if (controller && controller->detection()) {
    controller::DetectionState* detection = controller->detection();
    state = detection->detection();
    connect(detection, &controller::DetectionState::detectionChanged, this,
            [this](const NetworkDetectionState& next) { setState(next); });
  }
  setState(state);
}

void NetworkDetectionTile::setState(const NetworkDetectionState& state) {
  const bool hasInfo = state.ipInfo.has_value();
  m_icon->setVisible(!hasInfo);
  m_flag->setVisible(hasInfo);
  // Whenever an address is known, the flag replaces the generic icon.
  if (hasInfo) m_flag->setText(countryCodeToEmoji(outsideText(state.ipInfo->countryCode, 8)));
  // An address wins over loading: a known address stays shown even while a new check runs. Only
  // when there is no address does isLoading choose between the spinner and the timeout.
  if (hasInfo) {
    m_shown = QStringLiteral("ip");
    m_valueBox->setValue(outsideText(state.ipInfo->ip));
  } else if (state.isLoading) {
    m_shown = QStringLiteral("loading");
    m_valueBox->setValue(std::nullopt);
  } else {
    m_shown = QStringLiteral("timeout");
    // The timeout text is drawn in a fixed red rather than a theme colour.
    m_valueBox->setValue(appLocalizations().timeout(), QColor(0xF4, 0x43, 0x36));
  }
}

QString NetworkDetectionTile::shownValue() const {
  return m_shown;
}

QString NetworkDetectionTile::valueText() const {
  return m_valueBox->text();
}

QString NetworkDetectionTile::flagText() const {
  // A hidden flag means there is no address, so this returns an empty string rather than the last
  // flag text.
  return m_flag->isHidden() ? QString() : m_flag->text();
}

}  // namespace velmora::views::dashboard
