/*
 * Builds a demonstration page that shows the shared widgets in a three-column grid of titled
 * sections. Each helper builds one section's content from sample data with callbacks that do
 * nothing, while columnOf and rowOf stack widgets in box layouts. The page background takes the
 * theme's surface colour and follows later theme changes.
 */
#include "widgets/gallery_page.h"

#include "widgets/card.h"
#include "widgets/check_box.h"
#include "widgets/chip.h"
#include "widgets/circle_loading.h"
#include "widgets/compact_buttons.h"
#include "widgets/disabled_mask.h"
#include "widgets/emoji_text.h"
#include "widgets/float_layout.h"
#include "widgets/icon_glyph.h"
#include "widgets/input_list_item.h"
#include "widgets/list_item.h"
#include "widgets/list_section.h"
#include "widgets/null_status.h"
#include "widgets/paint.h"
#include "widgets/setting_card.h"
#include "widgets/subscription_info_view.h"
#include "widgets/switch.h"
#include "widgets/target_icon.h"
#include "widgets/text_field.h"
#include "widgets/tooltip_text.h"

#include "theme/theme.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace velmora::ui {

namespace {

// A titled box of the gallery.
QWidget* section(const QString& title, QWidget* content) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  column->addWidget(new ListHeader(title, QMargins(4, 8, 4, 4)));
  column->addWidget(content);
  // The trailing stretch keeps the header and content at the top when the grid row is taller than
  // they are.
  column->addStretch(1);
  return box;
}

QWidget* columnOf(const QList<QWidget*>& widgets, int spacing = 8, QMargins margins = {}) {
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(margins);
  column->setSpacing(spacing);
  for (QWidget* w : widgets) column->addWidget(w);
  return box;
}

QWidget* rowOf(const QList<QWidget*>& widgets, int spacing = 8) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  for (QWidget* w : widgets) row->addWidget(w);
  // The stretch after the widgets keeps them at their hint widths, packed to the left.
  row->addStretch(1);
  return box;
}

QWidget* settingsRows() {
  auto* lan = new ListItem(QStringLiteral("Allow LAN"), SwitchDelegate{true, [](bool) {}});
  lan->setLeading(new IconGlyph("lan"));
  lan->setSubtitle(QStringLiteral("Let other devices of the network connect"));
  // The delegate is given a title, three choices, the current choice as a QVariant, a lambda
  // turning a value into its text and a callback that does nothing.
  auto* mode = new ListItem(
      QStringLiteral("Mode"),
      OptionsDelegate{QStringLiteral("Mode"),
                      {QStringLiteral("Rule"), QStringLiteral("Global"), QStringLiteral("Direct")},
                      QVariant(QStringLiteral("Rule")),
                      [](const QVariant& v) { return v.toString(); },
                      [](std::optional<QVariant>) {}});
  mode->setLeading(new IconGlyph("tune"));
  mode->setTrailing(new TooltipText(QStringLiteral("Rule")));
  InputDelegate port;
  port.title = QStringLiteral("Mixed port");
  port.value = QStringLiteral("7890");
  // The reset value equals the current value, which the row's subtitle repeats.
  port.resetValue = QStringLiteral("7890");
  port.onChanged = [](std::optional<QString>) {};
  auto* mixed = new ListItem(QStringLiteral("Mixed port"), port);
  mixed->setLeading(new IconGlyph("settings_ethernet"));
  mixed->setSubtitle(QStringLiteral("7890"));
  // The delegate's factory returns an empty placeholder widget.
  auto* hosts = new ListItem(QStringLiteral("Hosts"), OpenDelegate{[] { return new QWidget; }, {}, true, {}});
  hosts->setLeading(new IconGlyph("view_list"));
  hosts->setTrailing(new IconGlyph("arrow_forward", 20));
  auto* plain =
      new ListItem(QStringLiteral("A very long row title that does not fit on one line and so wraps onto "
                                  "a second line before it ends with an ellipsis"));
  plain->setOnTap([] {});
  // The rows and a title go to generateSection; the widgets it returns are stacked below with no
  // spacing.
  QList<QWidget*> widgets =
      generateSection({lan, mode, mixed, hosts, plain}, QStringLiteral("General"), true);
  // Both radio rows share one group, whose value 1 matches the Dark row's value.
  auto* group = new RadioGroup(QVariant(1));
  auto* a = new ListItem(QStringLiteral("Light"), RadioDelegate{QVariant(0), group, {}});
  auto* b = new ListItem(QStringLiteral("Dark"), RadioDelegate{QVariant(1), group, {}});
  // Each value the group reports is written back to it, so a choice made in a row takes effect.
  // Because the group is the context object, the connection ends when the group does.
  QObject::connect(group, &RadioGroup::reported, group,
                   [group](std::optional<QVariant> v) { group->setValue(v); });
  auto* box = columnOf(widgets, 0);
  // Parenting the group to the box ties the group's lifetime to the section.
  group->setParent(box);
  box->layout()->addWidget(generateSectionV2({a, b}, QStringLiteral("Theme (section V2)")));
  return box;
}

QWidget* cards() {
  // Each card wraps a tooltip label in a padded column and gets its type, selection state, a press
  // action that does nothing and an accessible name equal to its text.
  auto makeCard = [](const QString& text, CommonCardType type, bool selected) {
    auto* label = new TooltipText(text);
    auto* content = columnOf({label}, 0, QMargins(16, 12, 16, 12));
    auto* card = new CommonCard(content);
    card->setType(type);
    card->setSelected(selected);
    card->setOnPressed([] {});
    card->setAccessibleName(text);
    return card;
  };
  auto* info = new CommonCard(
      columnOf({new TooltipText(QStringLiteral("Card with an info header"))}, 0, QMargins(16, 8, 16, 16)));
  info->setInfo(Info{QStringLiteral("Network"), "wifi"});
  info->setOnPressed([] {});
  info->setAccessibleName(QStringLiteral("Network"));
  // The overlay holds a select icon in its top-right corner, 8 px in, and becomes the selected
  // card's select widget.
  auto* selectedOverlay = new QWidget;
  auto* overlayLayout = new QVBoxLayout(selectedOverlay);
  overlayLayout->setContentsMargins(8, 8, 8, 8);
  overlayLayout->addWidget(new SelectIcon, 0, Qt::AlignRight | Qt::AlignTop);
  auto* withBadge = makeCard(QStringLiteral("Selected, with badge"), CommonCardType::plain, true);
  withBadge->setSelectWidget(selectedOverlay);
  // A header with an info title and one refresh button as its action.
  auto* header = new InfoHeader(Info{QStringLiteral("Header with actions"), "bolt"},
                                {new MinIconButton("refresh", QStringLiteral("Refresh"))});
  // Cards come in pairs, plain and then filled, unselected beside selected, so each row compares
  // the two selection states of one type.
  return columnOf({rowOf({makeCard(QStringLiteral("Plain"), CommonCardType::plain, false),
                          makeCard(QStringLiteral("Plain, selected"), CommonCardType::plain, true)}),
                   rowOf({makeCard(QStringLiteral("Filled"), CommonCardType::filled, false),
                          makeCard(QStringLiteral("Filled, selected"), CommonCardType::filled, true)}),
                   withBadge, info, header,
                   rowOf({new SettingInfoCard(Info{QStringLiteral("System"), "brightness_auto"}, true, [] {}),
                          new SettingInfoCard(Info{QStringLiteral("Dark"), "dark_mode"}, false, [] {}),
                          new SettingTextCard(QStringLiteral("Standard"), false, [] {})})});
}

QWidget* controls() {
  auto* on = new CommonSwitch;
  on->setChecked(true);
  on->setAccessibleName(QStringLiteral("Switch on"));
  auto* off = new CommonSwitch;
  off->setAccessibleName(QStringLiteral("Switch off"));
  auto* checked = new CommonCheckBox;
  checked->setValue(true);
  checked->setAccessibleName(QStringLiteral("Checked"));
  auto* unchecked = new CommonCheckBox;
  unchecked->setAccessibleName(QStringLiteral("Unchecked"));
  auto* unset = new CommonCheckBox;
  // std::nullopt leaves the check box with neither value, the state its accessible name calls
  // unset.
  unset->setValue(std::nullopt);
  unset->setAccessibleName(QStringLiteral("Unset"));
  auto* radioOn = new CommonRadio;
  radioOn->setChecked(true);
  radioOn->setAccessibleName(QStringLiteral("Radio on"));
  auto* radioOff = new CommonRadio;
  radioOff->setAccessibleName(QStringLiteral("Radio off"));
  auto* deleteChip = new CommonChip(
      QStringLiteral("keyword"), [] {}, ChipType::delete_);
  auto* actionChip = new CommonChip(
      QStringLiteral("Action"), [] {}, ChipType::action, "add");
  auto* filled = new MinTextButton(QStringLiteral("Select all"), TextButton::Kind::filled);
  auto* tonal = new MinTextButton(QStringLiteral("Add"), TextButton::Kind::tonal);
  auto* del = new MinIconButton("delete", QStringLiteral("Delete"), true);
  auto* replay = new MinIconButton("replay", QStringLiteral("Reset"), true);
  auto* icon = new MinIconButton("search", QStringLiteral("Search"));
  // The spinner is given a fixed 32 × 32 size.
  auto* loading = new CommonCircleLoading;
  loading->setFixedSize(32, 32);
  return columnOf({rowOf({on, off, checked, unchecked, unset, radioOn, radioOff}),
                   rowOf({deleteChip, actionChip}), rowOf({del, replay, icon, filled, tonal}),
                   rowOf({loading})});
}

QWidget* texts() {
  // The text mixes plain words with characters written as escapes, drawn in the body-large role.
  auto* emoji = new EmojiText(
      QStringLiteral("\U0001F1EF\U0001F1F5 Tokyo 01 \u00B7 \U0001F680 fast \U0001F44D\U0001F3FD"),
      theme::TextRole::bodyLarge);
  auto* tooltip = new TooltipText(QStringLiteral(
      "A group name from a subscription that is much too long for its place and so is elided"));
  // The 300 px cap is narrower than the text needs, so the label has to shorten it.
  tooltip->setMaximumWidth(300);
  SubscriptionInfo info;
  // Sizes are in bytes: 3 << 30 is 3 GiB uploaded, with 9 GiB downloaded out of a 100 GiB total.
  info.upload = 3LL << 30;
  info.download = 9LL << 30;
  info.total = 100LL << 30;
  info.expire = 1893456000;
  auto* usage = new SubscriptionInfoView(info);
  // The second record has downloaded 120 GiB of a 100 GiB total and sets no upload or expiry,
  // which stay at SubscriptionInfo's defaults, so it shows usage past its total.
  SubscriptionInfo endless;
  endless.download = 120LL << 30;
  endless.total = 100LL << 30;
  auto* full = new SubscriptionInfoView(endless);
  // A data URL holding an inline image, used as one of the three icon sources below.
  const QString dot = QStringLiteral(
      "data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAABAAAAAQCAYAAAAf8/9hAAAANElEQVR4nGNgGJRAcdrn/"
      "7gwRZoJGkKMZpyGkKIZ"
      "qyGjBgwGAyhOB6QYglMzMYYQ1EwqAADcPIHJHB/SlgAAAABJRU5ErkJggg==");
  // Three targets side by side at 32 px: an empty source, the inline image and an ftp URL.
  auto* icons = rowOf({new CommonTargetIcon(QString(), 32), new CommonTargetIcon(dot, 32),
                       new CommonTargetIcon(QStringLiteral("ftp://127.0.0.1/icon.png"), 32)});
  auto* field = new GrowingTextField;
  field->setLabel(QStringLiteral("Value"));
  field->setLines(1, 3);
  field->setText(QStringLiteral("example.com"));
  // With an error text set, the field is shown in its error state.
  field->setErrorText(QStringLiteral("Current Value already exists"));
  auto* hint = new GrowingTextField;
  hint->setLabel(QStringLiteral("Port"));
  hint->setHint(QStringLiteral("7890"));
  // The second field starts with no text, so its hint and suffix are what is shown.
  hint->setSuffix(QStringLiteral("ms"));
  auto* masked = new ListItem(QStringLiteral("Disabled look (mask)"), SwitchDelegate{true, [](bool) {}});
  // The mask is given the row and true, showing the row with the disabled look named in its title.
  auto* mask = new DisabledMask(masked, true);
  return columnOf({emoji, tooltip, usage, full, icons, field, hint, mask});
}

QWidget* entryRows() {
  auto* selected = new CommonSelectedListItem(
      QStringLiteral("Selected script"), true, [] {}, [] {});
  auto* unselected = new CommonSelectedListItem(
      QStringLiteral("Another script"), false, [] {}, [] {});
  QList<QWidget*> rows{selected, unselected};
  const QStringList keys{QStringLiteral("localhost"), QStringLiteral("router.lan"),
                         QStringLiteral("nas.lan")};
  const QStringList values{QStringLiteral("127.0.0.1"), QStringLiteral("192.168.1.1"),
                           QStringLiteral("10.0.0.2")};
  // The entry group has 16 px side and 8 px vertical padding and no spacing between rows.
  auto* group = columnOf({}, 0, QMargins(16, 8, 16, 8));
  for (int i = 0; i < keys.size(); ++i) {
    // For three keys, the first-row flag is true only for row 0, the last-row flag only for row 2,
    // and the final flag only for row 1.
    InputListItemProps p{keys[i], values[i], i == 0, i == keys.size() - 1, false, i == 1};
    group->layout()->addWidget(new CommonSelectedInputListItem(
        p, false, [] {}, [] {}));
  }
  rows << group;
  return columnOf(rows, 0);
}

QWidget* emptyAndFloat() {
  // An empty-state view fills a FloatLayout, and an add button, wrapped in its 16 px margin,
  // floats over the view's lower-right corner.
  auto* empty = new NullStatus(QStringLiteral("No data"), Illustration::data);
  auto* fab = new MinIconButton("add", QStringLiteral("Add"), true);
  auto* layout = new FloatLayout(empty, new FloatWrapper(fab));
  // FloatLayout's size hint is only the body's hint, so a minimum size keeps room for the empty
  // state and the button.
  layout->setMinimumSize(360, 340);
  return layout;
}

}  // namespace

GalleryPage::GalleryPage(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(true);
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(24, 16, 24, 24);
  grid->setHorizontalSpacing(32);
  grid->setVerticalSpacing(16);
  // Settings rows span two grid rows of the first column; cards and controls stack in the second
  // column, texts and entries in the third, and the empty state goes below the settings rows.
  grid->addWidget(section(QStringLiteral("Settings rows"), settingsRows()), 0, 0, 2, 1);
  grid->addWidget(section(QStringLiteral("Cards"), cards()), 0, 1);
  grid->addWidget(section(QStringLiteral("Controls, chips and buttons"), controls()), 1, 1);
  grid->addWidget(section(QStringLiteral("Texts, usage, icons and fields"), texts()), 0, 2);
  grid->addWidget(section(QStringLiteral("Entry rows"), entryRows()), 1, 2);
  grid->addWidget(section(QStringLiteral("Empty state with a floating button"), emptyAndFloat()), 2, 0);
  // Each of the three columns is at least 400 px wide.
  for (int c = 0; c < 3; ++c) grid->setColumnMinimumWidth(c, 400);
  // Sets the palette's window role to the theme surface, which autoFillBackground then paints. It
  // runs once now and again on each theme change, with this page as the connection's context.
  const auto colour = [this] {
    QPalette pal = palette();
    pal.setColor(QPalette::Window, theme::colorScheme(this).surface);
    setPalette(pal);
  };
  colour();
  // With no current theme, the colour is set once and never updated.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, colour);
}

}  // namespace velmora::ui
