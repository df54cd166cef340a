#pragma once

// The tools page: "More" (navigation pages the current layout has no room for), "Settings"
// (one row per settings page or tool) and "Other" (disclaimer, developer options while the
// developer mode is on, about). Rebuilt in place when the language, the developer mode or the
// "More" list changes; the scroll position stays.

#include <QPointer>

#include "widgets/scaffold.h"

class QScrollArea;
class QVBoxLayout;

namespace velmora::ui {
class ListItem;
}

namespace velmora::views {

class ToolsView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit ToolsView(QWidget* parent = nullptr);

  QScrollArea* list() const { return m_scroll; }
  // The row titled `title`, or nullptr.
  ui::ListItem* row(const QString& title) const;
  // Section titles and row titles as shown, top to bottom.
  QStringList shownTexts() const;

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void rebuild();
  QList<QWidget*> moreSection();
  QList<QWidget*> settingsSection();
  QList<QWidget*> otherSection();

  QScrollArea* m_scroll = nullptr;
  QPointer<QWidget> m_content;
  bool m_pending = false;
};

QWidget* buildToolsView();

// The label of one language option: none is "Default", a locale its language's name.
QString localeOptionLabel(const QString& locale);

}  // namespace velmora::views
