#pragma once

// The page frame of every screen: the app bar (title, actions, optional search mode), a row
// of removable keyword chips, the body and an optional floating button.

#include <QColor>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "models/widget.h"
#include "widgets/app_bar.h"
#include "widgets/chip.h"

class QLineEdit;
class QVBoxLayout;

namespace velmora::ui {

class CommonPopScope;
class FlowLayout;
class SystemBackBlock;

// A chip with a label and a delete cross (the chip area of the page frame).
// A keyword of the search: a delete chip, so the cross, Delete and Backspace remove it and a
// screen reader hears the keyword with the "Delete" description.
class KeywordChip : public CommonChip {
  Q_OBJECT
 public:
  explicit KeywordChip(const QString& label, QWidget* parent = nullptr);
  QString label() const { return text(); }

 signals:
  void deleteRequested(const QString& label);
};

class CommonScaffold : public QWidget {
  Q_OBJECT
 public:
  explicit CommonScaffold(QWidget* parent = nullptr);
  ~CommonScaffold() override;

  // The nearest frame that holds widget (commonScaffoldState), or nullptr.
  static CommonScaffold* of(const QWidget* widget);

  void setTitle(const QString& title);
  // The frame takes ownership of actions, body, app bar and floating button.
  void setActions(const QList<QWidget*>& actions);
  void setBody(QWidget* body);
  QWidget* body() const { return m_body; }
  // A complete app bar in place of the frame's own (search mode, title and actions unused).
  void setAppBar(QWidget* appBar);
  void setFloatingActionButton(QWidget* button);
  QWidget* floatingActionButton() const { return m_fab; }
  void setBackgroundColor(std::optional<QColor> color);
  // The colour the frame is filled with (the one set, else the surface colour).
  QColor backgroundColor() const;
  // New options replace the current ones unless equal; options without a query end a search.
  void setSearchState(std::optional<AppBarSearchState> state);
  void setOnKeywordsUpdate(std::function<void(const QStringList&)> callback);

  // Adds keyword unless the list already holds it.
  void addKeyword(const QString& keyword);
  // Removes the first occurrence of keyword.
  void deleteKeyword(const QString& keyword);
  const QStringList& keywords() const { return m_keywords; }

  bool isSearching() const;
  void enterSearching();
  // Only while searching: clears the input (reporting ""), then leaves search mode.
  void handleExitSearching();
  // The close cross: clears a non-empty input (reporting ""), else leaves search mode.
  void handleClear();
  const std::optional<AppBarSearchState>& searchState() const { return m_searchState; }

  AppBar* ownAppBar() const { return m_appBar; }
  QLineEdit* searchInput() const { return m_searchInput; }
  QWidget* keywordArea() const { return m_keywordArea; }
  QList<KeywordChip*> keywordChips() const;

 signals:
  void keywordsChanged(const QStringList& keywords);
  void searchingChanged(bool searching);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void updateSearchState(std::optional<AppBarSearchState> state);
  void rebuildAppBar();
  void rebuildKeywords();
  void reportKeywords();
  void clearInput();
  void placeFab();

  QVBoxLayout* m_column;
  AppBar* m_appBar;
  QPointer<QWidget> m_customAppBar;
  QWidget* m_keywordArea;
  FlowLayout* m_keywordFlow;
  QPointer<QWidget> m_body;
  QPointer<QWidget> m_fab;
  QLineEdit* m_searchInput;
  QList<QWidget*> m_actions;
  std::optional<QColor> m_background;
  std::optional<AppBarSearchState> m_searchState;
  std::optional<AppBarSearchState> m_componentSearchState;
  std::function<void(const QStringList&)> m_onKeywordsUpdate;
  QStringList m_keywords;
  QPointer<CommonPopScope> m_popScope;
  QPointer<SystemBackBlock> m_backBlock;
  bool m_reportPending = false;
  bool m_wasSearching = false;
};

// A frame with just a title, actions and a body.
class BaseScaffold : public CommonScaffold {
  Q_OBJECT
 public:
  BaseScaffold(const QString& title, const QList<QWidget*>& actions, QWidget* body,
               QWidget* parent = nullptr);
};

}  // namespace velmora::ui
