#pragma once

// A profile's override screen: the override type (standard rules or a script) and its content.
// Standard: the profile's added rules (add, edit, reorder, select, delete) and a page that
// switches the global added rules on or off for this profile. Script: the choice of one script.
// Every change is stored in the profile at once; leaving the screen asks the controller whether
// the running engine needs the configuration again.

#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "features/overwrite/overwrite_ops.h"
#include "features/overwrite/rule_list.h"
#include "models/profile.h"
#include "widgets/scaffold.h"

class QScrollArea;

namespace velmora::ui {
class CommonCard;
class CommonPopScope;
}  // namespace velmora::ui

namespace velmora::overwrite {

// The profile's overwrite, or the default when there is no such profile.
Overwrite profileOverwrite(const std::string& profileId);

class OverwriteView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit OverwriteView(std::string profileId, QWidget* parent = nullptr);
  ~OverwriteView() override;

  const std::string& profileId() const { return m_profileId; }
  const Overwrite& originOverwriteData() const { return m_origin; }
  const std::string& selectionKey() const { return m_selectionKey; }
  Selection selection() const;

  // What the controls do (also for tests).
  void setType(OverwriteType type);
  void handleReset();
  void handleAddOrUpdate(std::optional<Rule> rule = std::nullopt);
  void handleReorder(int oldIndex, int newIndex);
  void handleSelected(const std::string& id);
  void handleSelectAll();
  void handleDelete();
  void handleScriptChange(const std::string& scriptId);
  void openGlobalRules();
  void openScripts();

  // Builds the screen again from the store (the watch does this on the next turn).
  void refresh();

  // The parts shown now.
  ui::CommonCard* typeCard(OverwriteType type) const;
  RuleList* ruleList() const { return m_ruleList; }
  QScrollArea* scrollArea() const { return m_scroll; }

 private:
  void updateOverwrite(const std::function<Overwrite(Overwrite)>& fn);
  QWidget* buildTitle(const Overwrite& overwrite);
  QWidget* buildStandard(const Overwrite& overwrite);
  QWidget* buildScript(const Overwrite& overwrite);

  std::string m_profileId;
  Overwrite m_origin;
  std::string m_selectionKey;
  QScrollArea* m_scroll;
  QPointer<QWidget> m_content;
  QPointer<RuleList> m_ruleList;
  ui::CommonCard* m_standardCard = nullptr;
  ui::CommonCard* m_scriptCard = nullptr;
  ui::CommonPopScope* m_popScope;
};

// The page that switches the global added rules on or off for one profile.
class EditGlobalAddedRules : public ui::BaseScaffold {
  Q_OBJECT
 public:
  explicit EditGlobalAddedRules(std::string profileId, QWidget* parent = nullptr);
  void handleChange(const std::string& ruleId);
  void refresh();

 private:
  std::string m_profileId;
  QScrollArea* m_scroll;
};

}  // namespace velmora::overwrite
