#pragma once

// The resources page: the four geo data files the engine reads from the data folder, each with
// its size and age, its download address (editable) and an update through the engine.

#include <QString>
#include <QWidget>
#include <string>

#include "models/clash_config.h"
#include "widgets/scaffold.h"

namespace velmora::ui {
class CommonChip;
class CommonCircleLoading;
class TooltipText;
}  // namespace velmora::ui

namespace velmora::views {

// One geo data file: the label (row title and the geo type sent to the engine), the key of its
// address in the stored addresses, and the file name (in the data folder, and the geo name).
struct GeoItem {
  QString label;
  QString key;
  QString fileName;
  std::string GeoXUrl::*url;
};
// GEOIP, GEOSITE, MMDB and ASN, in this order.
const QList<GeoItem>& geoItems();

// The file line: "<size>  ·  <age>", or none when the file cannot be read.
std::optional<QString> geoFileLine(const QString& path);

class GeoDataListItem : public QWidget {
  Q_OBJECT
 public:
  explicit GeoDataListItem(GeoItem item, QWidget* parent = nullptr);

  const GeoItem& geoItem() const { return m_item; }
  bool isUpdating() const { return m_updating; }
  ui::TooltipText* fileLine() const { return m_fileLine; }
  ui::TooltipText* urlLine() const { return m_url; }
  ui::CommonChip* editChip() const { return m_edit; }
  ui::CommonChip* syncChip() const { return m_sync; }
  ui::CommonCircleLoading* progress() const { return m_progress; }

  // Reads the file line again and shows the stored address.
  void refresh();
  // The sync chip: the engine downloads the file again; its error shows in a message dialog.
  void handleUpdateGeoDataItem();
  // The edit chip: the address dialog, then the check and the write.
  void updateUrl();

 private:
  void setUpdating(bool updating);
  void applyColors();

  GeoItem m_item;
  bool m_updating = false;
  ui::TooltipText* m_title;
  ui::TooltipText* m_fileLine;
  ui::TooltipText* m_url;
  QWidget* m_details;
  ui::CommonChip* m_edit;
  ui::CommonChip* m_sync;
  ui::CommonCircleLoading* m_progress;
};

class ResourcesView : public ui::CommonScaffold {
  Q_OBJECT
 public:
  explicit ResourcesView(QWidget* parent = nullptr);
};

// The builder of the navigation page "resources".
QWidget* buildResources();

}  // namespace velmora::views
