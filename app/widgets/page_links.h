#pragma once

// Pages that one screen opens in another screen's area when the two cannot include each other
// (views/ and features/ sit on one layer): the owner registers a builder at start-up, the
// caller builds by key and pushes the page itself.

#include <QVariantMap>
#include <QWidget>
#include <functional>

namespace velmora::ui {

enum class PageLink {
  overwrite,   // a profile's override screen; args: "profileId"
  addedRules,  // the global added rules
  scripts,     // the scripts page
};

using PageLinkBuilder = std::function<QWidget*(const QVariantMap& args)>;

void setPageLink(PageLink link, PageLinkBuilder builder);
// nullptr while nothing is registered for link.
QWidget* buildPageLink(PageLink link, const QVariantMap& args = {});
bool hasPageLink(PageLink link);

}  // namespace velmora::ui
