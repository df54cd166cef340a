#pragma once

namespace velmora::app {

// Registers every screen: the navigation pages' builders and the page links between areas.
// Called once, before the frame is made.
void registerViews();

}  // namespace velmora::app
