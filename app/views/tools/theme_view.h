#pragma once

// The look of the program: theme mode, seed colours and scheme variant, pure black and the text
// scale. Every change is written at once, so the running window (this page included) repaints
// in its new look.

#include <QWidget>

#include "models/config.h"
#include "widgets/scaffold.h"

class QLabel;

namespace velmora::ui {
class DisabledMask;
class ListItem;
class SettingInfoCard;
}  // namespace velmora::ui

namespace velmora::views {

class PrimaryColorItem;
class ScaleSlider;

// A section: its header (label and icon, optional actions) above its content, 16 apart.
class ItemCard : public QWidget {
  Q_OBJECT
 public:
  ItemCard(QWidget* content, const QString& label, const std::string& icon, QWidget* parent = nullptr);
};

class ThemeModeItem : public QWidget {
  Q_OBJECT
 public:
  explicit ThemeModeItem(QWidget* parent = nullptr);
  // system, light, dark.
  const QList<ui::SettingInfoCard*>& cards() const { return m_cards; }

 private:
  void refresh();
  QList<ui::SettingInfoCard*> m_cards;
};

class TextScaleFactorItem : public QWidget {
  Q_OBJECT
 public:
  explicit TextScaleFactorItem(QWidget* parent = nullptr);
  ui::ListItem* switchRow() const { return m_switch; }
  ScaleSlider* slider() const { return m_slider; }
  QString percentText() const;
  ui::DisabledMask* mask() const { return m_mask; }

 private:
  void refresh();
  ui::ListItem* m_switch;
  ScaleSlider* m_slider;
  ui::DisabledMask* m_mask;
  QLabel* m_percent;
};

class ThemeView : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit ThemeView(QWidget* parent = nullptr);

  ThemeModeItem* modeItem() const { return m_mode; }
  PrimaryColorItem* colorItem() const { return m_color; }
  ui::ListItem* pureBlackRow() const { return m_pureBlack; }
  TextScaleFactorItem* textScaleItem() const { return m_textScale; }

 private:
  ThemeModeItem* m_mode;
  PrimaryColorItem* m_color;
  ui::ListItem* m_pureBlack;
  TextScaleFactorItem* m_textScale;
};

}  // namespace velmora::views
