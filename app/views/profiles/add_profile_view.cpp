/*
 * Offers three list rows, each starting one way of adding a profile through the application
 * controller. The QR-code and file rows pass straight to the controller; the URL row first asks
 * for a URL in an input dialog checked by addUrlError. Each controller task is started with detach
 * under a name, and each handler does nothing when no controller is registered.
 */
#include "views/profiles/add_profile_view.h"

#include <QScrollArea>
#include <QVBoxLayout>

#include "base/guarded.h"
#include "controller/app_controller.h"
#include "l10n/l10n.h"
#include "providers/global_state.h"
#include "views/profiles/profile_texts.h"
#include "widgets/icon_glyph.h"
#include "widgets/input_dialog.h"
#include "widgets/list_item.h"
#include "widgets/scroll.h"

namespace velmora::views {

using controller::AppController;

namespace {

// Looked up from global state at each use; it can be null.
AppController* addController() {
  return globalState().appController<AppController>();
}

ui::ListItem* row(const QString& title, const QString& subtitle, std::string icon,
                  std::function<void()> tap) {
  auto* item = new ui::ListItem(title);
  item->setSubtitle(subtitle);
  item->setLeading(new ui::IconGlyph(std::move(icon)));
  item->setOnTap(std::move(tap));
  item->setAccessibleName(title);
  return item;
}

}  // namespace

AddProfileView::AddProfileView(QWidget* parent) : QWidget(parent) {
  const auto& l = appLocalizations();
  auto* list = new QWidget;
  auto* rows = new QVBoxLayout(list);
  rows->setContentsMargins(0, 8, 0, 8);
  rows->setSpacing(0);
  // The rows live inside this view, so the captured this outlives them.
  m_qr = row(l.qrcode(), l.qrcodeDesc(), "qr_code", [this] { toScan(); });
  m_file = row(l.file(), l.fileDesc(), "upload_file", [this] { handleAddProfileFormFile(); });
  m_url = row(l.url(), l.urlDesc(), "cloud_download", [this] { toAdd(); });
  rows->addWidget(m_qr);
  rows->addWidget(m_file);
  rows->addWidget(m_url);
  rows->addStretch(1);

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(list);
  // Both backgrounds stay transparent so the page background shows through the list.
  scroll->viewport()->setAutoFillBackground(false);
  list->setAutoFillBackground(false);
  ui::CommonScrollBar::attach(scroll);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);
}

void AddProfileView::toScan() {
  if (AppController* c = addController())
    detach(c->addProfileFormQrCode(), QStringLiteral("addProfileFormQrCode"));
}

void AddProfileView::handleAddProfileFormFile() {
  if (AppController* c = addController())
    detach(c->addProfileFormFile(), QStringLiteral("addProfileFormFile"));
}

void AddProfileView::toAdd() {
  const auto& l = appLocalizations();
  ui::InputDialogProps props;
  props.title = l.importFromURL();
  props.labelText = l.url();
  props.validator = &addUrlError;
  // The URL is checked when the field loses focus.
  props.autovalidateMode = ui::AutovalidateMode::onUnfocus;
  // The callback gets no value when the dialog is dismissed.
  ui::InputDialog::show(this, props, [](std::optional<QString> url) {
    // The dialog has gone by now; the page itself may have gone too.
    if (url) {
      if (AppController* c = addController())
        detach(c->addProfileFormURL(*url), QStringLiteral("addProfileFormURL"));
    }
  });
}

void AddProfileView::handleAddProfileFormURL(const QString& url) {
  if (AppController* c = addController())
    detach(c->addProfileFormURL(url), QStringLiteral("addProfileFormURL"));
}

}  // namespace velmora::views
