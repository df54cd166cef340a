#pragma once

// Texts that a widget sets once (titles, placeholders, accessible names) follow a language
// switch: `apply` runs now and again each time the language changes while `widget` lives.

#include <functional>

class QWidget;

namespace velmora::ui {

void bindTexts(QWidget* widget, std::function<void()> apply);

}  // namespace velmora::ui
