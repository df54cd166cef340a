#pragma once

// Small records that the page frame, notices, navigation, dialogs and popup
// menus share. They carry callbacks, so they have no JSON form; callbacks take
// part in equality only by presence (a callable has no identity to compare).

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "enum/enum.h"
#include "models/record.h"

class QWidget;
class QObject;

// A notice's button: its label and what pressing it does.
struct MessageAction {
  static constexpr std::string_view kName = "MessageAction";
  std::string label;
  std::function<void()> onPressed;

  bool operator==(const MessageAction& o) const {
    return label == o.label && bool(onPressed) == bool(o.onPressed);
  }
  static constexpr auto fields() {
    return std::tuple{rec::field("label", &MessageAction::label),
                      rec::field("onPressed", &MessageAction::onPressed)};
  }
};

// One transient notice.
struct CommonMessage {
  static constexpr std::string_view kName = "CommonMessage";
  std::string id;  // version-4 UUID
  std::string text;
  std::chrono::milliseconds duration{3000};
  std::optional<MessageAction> actionState;

  bool operator==(const CommonMessage&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("id", &CommonMessage::id), field("text", &CommonMessage::text),
                      field("duration", &CommonMessage::duration),
                      field("actionState", &CommonMessage::actionState)};
  }

  // A notice with a fresh id and the standard 3 s duration.
  static CommonMessage create(std::string text, std::optional<MessageAction> action = std::nullopt);
};

// The search of a page: `query` is present exactly while the search field is open.
struct AppBarSearchState {
  static constexpr std::string_view kName = "AppBarSearchState";
  std::function<void(const std::string&)> onSearch;
  bool autoAddSearch = true;
  std::optional<std::string> query;

  bool operator==(const AppBarSearchState& o) const {
    return bool(onSearch) == bool(o.onSearch) && autoAddSearch == o.autoAddSearch && query == o.query;
  }
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("onSearch", &AppBarSearchState::onSearch),
                      field("autoAddSearch", &AppBarSearchState::autoAddSearch),
                      field("query", &AppBarSearchState::query)};
  }

  bool isSearching() const { return query.has_value(); }
  AppBarSearchState opened() const {
    auto s = *this;
    s.query = std::string();
    return s;
  }
  AppBarSearchState closed() const {
    auto s = *this;
    s.query.reset();
    return s;
  }
};

struct AppBarState {
  static constexpr std::string_view kName = "AppBarState";
  std::vector<QObject*> actions;  // no page of this application sets any
  std::optional<AppBarSearchState> searchState;
  std::optional<std::string> editState;  // never set

  bool operator==(const AppBarState&) const = default;
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("actions", &AppBarState::actions),
                      field("searchState", &AppBarState::searchState),
                      field("editState", &AppBarState::editState)};
  }
};

// Builds a page's view; a plain function pointer so that destinations compare.
using ViewBuilder = QWidget* (*)();

// One navigation destination. `path` takes no part in equality or hash.
struct NavigationItem {
  static constexpr std::string_view kName = "NavigationItem";
  std::string icon;  // icon resource name
  PageLabel label = PageLabel::dashboard;
  std::optional<std::string> description;  // message key
  ViewBuilder builder = nullptr;
  bool keep = true;
  std::optional<std::string> path;
  std::vector<NavigationItemMode> modes;

  bool operator==(const NavigationItem& o) const {
    return icon == o.icon && label == o.label && description == o.description && builder == o.builder &&
           keep == o.keep && modes == o.modes;
  }
  static constexpr auto fields() {
    using rec::field;
    using S = NavigationItem;
    return std::tuple{
        field("icon", &S::icon),       field("label", &S::label), field("description", &S::description),
        field("builder", &S::builder), field("keep", &S::keep),   field("path", &S::path, rec::kNoHash),
        field("modes", &S::modes)};
  }
};

// One text field of an add or edit dialog.
struct Field {
  static constexpr std::string_view kName = "Field";
  std::string label;
  std::string value;
  std::function<std::optional<std::string>(const std::string&)> validator;  // error text or none

  bool operator==(const Field& o) const {
    return label == o.label && value == o.value && bool(validator) == bool(o.validator);
  }
  static constexpr auto fields() {
    using rec::field;
    return std::tuple{field("label", &Field::label), field("value", &Field::value),
                      field("validator", &Field::validator)};
  }
};

// One popup-menu entry: a plain class without equality.
struct PopupMenuItemData {
  std::string label;
  std::function<void()> onPressed;  // empty: opens sub-entries, or unavailable now
  std::optional<std::string> icon;
  bool danger = false;
  std::vector<PopupMenuItemData> subItems;
};
