#pragma once

// The Linux desktops' proxy settings: GNOME's (through the gsettings tool; GTK programs and
// most others read them) and, in a KDE session, KDE's kioslaverc as well.

#include "platform/system_proxy.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace velmora::platform {

// A GVariant string array in text form: each entry single-quoted, with backslashes and single
// quotes escaped ("['localhost', 'it\'s']").
QString gvariantStringArray(const std::vector<std::string>& entries);

// GNOME's settings through `gsettings` (an argument list, never a shell; 5 s per call).
class GsettingsProxySetting final : public SystemProxySetting {
 public:
  explicit GsettingsProxySetting(QString program = QStringLiteral("gsettings"));
  bool apply(int port, const std::vector<std::string>& bypass) override;
  bool clear() override;
  std::optional<int> localPort() override;

 private:
  bool run(const QStringList& arguments, QByteArray* output = nullptr) const;
  QString program_;
};

// KDE's settings: the "Proxy Settings" group of kioslaverc (other groups and keys are kept;
// the file is replaced atomically), after which KDE programs are told to read it again.
class KioslavercProxySetting final : public SystemProxySetting {
 public:
  explicit KioslavercProxySetting(QString file);
  bool apply(int port, const std::vector<std::string>& bypass) override;
  bool clear() override;
  std::optional<int> localPort() override;

  // `text` with the keys of `values` set in group `group` (added where missing).
  static QString withGroupValues(const QString& text, const QString& group,
                                 const std::vector<std::pair<QString, QString>>& values);

 private:
  bool write(const std::vector<std::pair<QString, QString>>& values) const;
  QString file_;
};

// Applies to every backend in order; true when all succeeded.
class CombinedProxySetting final : public SystemProxySetting {
 public:
  explicit CombinedProxySetting(std::vector<std::unique_ptr<SystemProxySetting>> parts);
  bool apply(int port, const std::vector<std::string>& bypass) override;
  bool clear() override;
  // The first backend's answer (the others are set alike).
  std::optional<int> localPort() override;

 private:
  std::vector<std::unique_ptr<SystemProxySetting>> parts_;
};

}  // namespace velmora::platform
