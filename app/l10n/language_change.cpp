#include "l10n/language_change.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>
#include <memory>

#include "l10n/l10n.h"

namespace l10n {

namespace {

QPointer<QTranslator> qtTranslator;
QString qtTranslatorName;

// Notes whether installing or removing a translator already told the
// application about the change (Qt does so only while exec() runs).
class LanguageChangeSpy : public QObject {
 public:
  bool seen = false;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) seen = true;
    return false;
  }
};

std::unique_ptr<QTranslator> loadQtTranslation(const QString& tableName) {
  // English needs none: the standard controls are written in it.
  if (tableName == u"en") return nullptr;
  auto translator = std::make_unique<QTranslator>();
  const QString dirs[] = {
      QLibraryInfo::path(QLibraryInfo::TranslationsPath),
      QCoreApplication::applicationDirPath() + QStringLiteral("/translations"),
  };
  for (const QString& dir : dirs) {
    if (translator->load(QStringLiteral("qtbase_") + tableName, dir)) return translator;
  }
  return nullptr;
}

// Swaps Qt's translations to `tableName`; true when it notified the application itself.
bool swapQtTranslation(const QString& tableName) {
  QCoreApplication* app = QCoreApplication::instance();
  if (qtTranslatorName == tableName && (qtTranslator || tableName == u"en")) return false;
  LanguageChangeSpy spy;
  app->installEventFilter(&spy);
  if (qtTranslator) {
    QCoreApplication::removeTranslator(qtTranslator);
    delete qtTranslator;
  }
  qtTranslatorName.clear();
  if (auto translator = loadQtTranslation(tableName)) {
    translator->setParent(app);
    qtTranslator = translator.release();
    QCoreApplication::installTranslator(qtTranslator);
    qtTranslatorName = tableName;
  }
  app->removeEventFilter(&spy);
  return spy.seen;
}

}  // namespace

QString applyLocaleSetting(const std::optional<QString>& setting) {
  return applyLocaleSetting(setting, systemPreferredLocales());
}

QString applyLocaleSetting(const std::optional<QString>& setting, const QList<LocaleTag>& systemPreferred) {
  const QString name = resolveLocaleName(setting, systemPreferred);
  const bool changed = name != AppLocalizations::currentLocaleName();
  // The table first: widgets that retranslate on the event must read the new texts.
  AppLocalizations::load(name);
  if (!QCoreApplication::instance()) return name;
  const bool notified = swapQtTranslation(name);
  if (changed && !notified) {
    QEvent event(QEvent::LanguageChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
  }
  return name;
}

namespace {
bool followSetting = false;
}  // namespace

void setFollowLocaleSetting(bool follow) {
  followSetting = follow;
}

bool followsLocaleSetting() {
  return followSetting;
}

QString installedQtTranslation() {
  return qtTranslator ? qtTranslatorName : QString();
}

}  // namespace l10n
