#pragma once

// Every building block on one page, in its usual states: what the screens are made of, for
// reviewers and for the tests that picture the kit and walk its accessible tree.

#include <QWidget>

namespace velmora::ui {

class GalleryPage : public QWidget {
  Q_OBJECT
 public:
  explicit GalleryPage(QWidget* parent = nullptr);
};

}  // namespace velmora::ui
