#pragma once

// Linux desktops: the settings portal on the session bus first ("org.freedesktop.appearance"
// color-scheme and accent-color), then GNOME's gsettings keys. Neither answering leaves the
// decision to the caller (the palette's lightness).

#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "platform/appearance_source.h"

namespace velmora::platform {

class LinuxAppearance final : public QObject, public AppearanceSource {
  Q_OBJECT
 public:
  struct Options {
    QString busAddress;  // empty: the session bus
    QString gsettings = QStringLiteral("gsettings");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    int timeoutMs = 1500;
  };

  LinuxAppearance();
  explicit LinuxAppearance(Options options);
  ~LinuxAppearance() override;

  AppearanceState read() override;
  void watch(std::function<void()> onChange) override;

  // Portal color-scheme: 1 prefers dark, 2 prefers light, 0 (no preference) says nothing.
  static std::optional<bool> darkFromPortal(uint value);
  // gsettings color-scheme text such as "'prefer-dark'".
  static std::optional<bool> darkFromGsettings(const QString& text);
  // Portal accent-color: three components 0..1; anything outside means "not set".
  static std::optional<std::uint32_t> accentFromPortal(double r, double g, double b);
  // gsettings accent-color names of GNOME.
  static std::optional<std::uint32_t> accentFromName(const QString& text);

 private slots:
  void onSettingChanged(const QString& ns, const QString& key, const QDBusVariant& value);

 private:
  std::optional<QVariant> readPortal(const QString& key);
  std::optional<QString> readGsettings(const QString& key);
  void startGsettingsMonitor();

  Options m_options;
  QDBusConnection m_bus;
  QString m_connectionName;
  std::function<void()> m_onChange;
  QProcess* m_monitor = nullptr;
  bool m_portalSilent = false;
};

}  // namespace velmora::platform
