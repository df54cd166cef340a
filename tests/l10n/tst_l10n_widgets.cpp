// Live language change on real (offscreen) widgets, Qt's own translations of
// standard controls, and a sampler rendered in every language.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "l10n/l10n.h"
#include "l10n/language_change.h"

Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// A small screen that reads its texts when built and again on every
// QEvent::LanguageChange, as every view of the application does.
class Sampler : public QWidget {
 public:
  Sampler() {
    auto* layout = new QVBoxLayout(this);
    for (QLabel** label : {&title, &languages, &connectivity, &entries, &ages, &portTip, &desc}) {
      *label = new QLabel(this);
      (*label)->setTextFormat(Qt::PlainText);
      (*label)->setWordWrap(true);
      layout->addWidget(*label);
    }
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    auto* row = new QGridLayout;
    systemProxy = new QCheckBox(this);
    tun = new QCheckBox(this);
    search = new QLineEdit(this);
    cancel = new QPushButton(this);
    confirm = new QPushButton(this);
    row->addWidget(systemProxy, 0, 0);
    row->addWidget(tun, 0, 1);
    row->addWidget(search, 1, 0, 1, 2);
    row->addWidget(cancel, 2, 0);
    row->addWidget(confirm, 2, 1);
    layout->addLayout(row);
    layout->addStretch();
    retranslate();
  }

  int languageChanges = 0;
  QLabel *title, *languages, *connectivity, *entries, *ages, *portTip, *desc;
  QCheckBox *systemProxy, *tun;
  QLineEdit* search;
  QPushButton *cancel, *confirm;

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::LanguageChange) {
      ++languageChanges;
      retranslate();
    }
    QWidget::changeEvent(event);
  }

 private:
  void retranslate() {
    const AppLocalizations& l = appLocalizations();
    title->setText(l.language() + QStringLiteral(" · ") + l.byName(AppLocalizations::currentLocaleName()));
    QStringList names{l10n::localeLabel(std::nullopt)};
    for (const l10n::LocaleTag& locale : l10n::supportedLocales()) names.append(l10n::localeLabel(locale));
    languages->setText(names.join(QStringLiteral(" / ")));
    connectivity->setText(l.connectivity() + QStringLiteral("42 ms · ") + l.connected());
    entries->setText(QStringLiteral("128") + l.entries() + QStringLiteral(" · ") + l.justNow());
    ages->setText(QStringList{l.minutesAgo(1), l.minutesAgo(3), l.minutesAgo(21), l.hoursAgo(5),
                              l.daysAgo(22), l.yearsAgo(2)}
                      .join(QStringLiteral(" · ")));
    portTip->setText(l.portTip(l.mixedPort()) + QStringLiteral("\n") + l.emptyTip(l.name()));
    desc->setText(l.desc());
    systemProxy->setText(l.systemProxy());
    tun->setText(l.tun());
    search->setPlaceholderText(l.search());
    cancel->setText(l.cancel());
    confirm->setText(l.confirm());
  }
};

QString screenshotDir() {
  QString base = qEnvironmentVariable("VELMORA_BINARY_DIR");
  if (base.isEmpty()) base = QDir::currentPath();
  return base + QStringLiteral("/screenshots");
}

std::optional<QString> setting(const char* text) {
  return text ? std::optional<QString>(QString::fromUtf8(text)) : std::nullopt;
}

QList<l10n::LocaleTag> preferred(const char* tag) {
  return {*l10n::parseLocaleTag(QString::fromUtf8(tag))};
}

}  // namespace

class TestL10nWidgets : public QObject {
  Q_OBJECT

  std::unique_ptr<Sampler> sampler;

 private slots:
  void init() {
    l10n::applyLocaleSetting(QStringLiteral("en"), {});
    sampler = std::make_unique<Sampler>();
    sampler->resize(560, 480);
    sampler->show();
    QVERIFY(QTest::qWaitForWindowExposed(sampler.get()));
    QCOMPARE(sampler->cancel->text(), QStringLiteral("Cancel"));
  }

  void cleanup() { sampler.reset(); }

  void liveLanguageChange_data() {
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<QString>("systemLocale");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("zhLabel");
    QTest::newRow("ja") << setting("ja") << "ru-RU"
                        << "ja"
                        << "キャンセル"
                        << "簡体字中国語";
    QTest::newRow("ru") << setting("ru") << "en-US"
                        << "ru"
                        << "Отмена"
                        << "Упрощенный китайский";
    QTest::newRow("zh_CN") << setting("zh_CN") << "en-US"
                           << "zh_CN"
                           << "取消"
                           << "中文简体";
    QTest::newRow("unset follows zh_TW") << setting(nullptr) << "zh-TW"
                                         << "zh_CN"
                                         << "取消"
                                         << "中文简体";
    QTest::newRow("empty follows ru_RU") << setting("") << "ru-RU"
                                         << "ru"
                                         << "Отмена"
                                         << "Упрощенный китайский";
    QTest::newRow("malformed follows ja_JP") << setting("a_b_c_d") << "ja-JP"
                                             << "ja"
                                             << "キャンセル"
                                             << "簡体字中国語";
  }

  void liveLanguageChange() {
    QFETCH(std::optional<QString>, stored);
    QFETCH(QString, systemLocale);
    QFETCH(QString, table);
    QFETCH(QString, cancel);
    QFETCH(QString, zhLabel);
    const int before = sampler->languageChanges;
    QCOMPARE(l10n::applyLocaleSetting(stored, preferred(qPrintable(systemLocale))), table);
    // The sampler only learns of the change through QEvent::LanguageChange.
    QTRY_COMPARE(sampler->cancel->text(), cancel);
    QVERIFY(sampler->languages->text().contains(zhLabel));
    QCoreApplication::processEvents();
    QCOMPARE(sampler->languageChanges, before + 1);

    // The same language again: nothing to retranslate.
    QCOMPARE(l10n::applyLocaleSetting(stored, preferred(qPrintable(systemLocale))), table);
    QTest::qWait(50);
    QCOMPARE(sampler->languageChanges, before + 1);

    // A widget built after the change reads the new texts at once.
    Sampler late;
    QCOMPARE(late.cancel->text(), cancel);
  }

  void standardControls_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("copy");
    QTest::newRow("en") << "en"
                        << "&Copy";
    QTest::newRow("ja") << "ja"
                        << "コピー(&C)";
    QTest::newRow("ru") << "ru"
                        << "&Копировать";
    QTest::newRow("zh_CN") << "zh_CN"
                           << "复制(&C)";
  }

  void standardControls() {
    QFETCH(QString, locale);
    QFETCH(QString, copy);
    l10n::applyLocaleSetting(locale, {});
    QCOMPARE(l10n::installedQtTranslation(), locale == u"en" ? QString() : locale);
    // The line edit's own context menu speaks the chosen language.
    std::unique_ptr<QMenu> menu(sampler->search->createStandardContextMenu());
    QStringList texts;
    for (QAction* action : menu->actions()) texts.append(action->text().section(u'\t', 0, 0));
    QVERIFY2(texts.contains(copy), qPrintable(texts.join(u',')));
  }

  void samplerScreenshots_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("cancel");
    QTest::newRow("en") << "en"
                        << "Cancel";
    QTest::newRow("ja") << "ja"
                        << "キャンセル";
    QTest::newRow("ru") << "ru"
                        << "Отмена";
    QTest::newRow("zh_CN") << "zh_CN"
                           << "取消";
  }

  void samplerScreenshots() {
    QFETCH(QString, locale);
    QFETCH(QString, cancel);
    // Glyphs for every script the catalogue uses must be installed.
    for (auto system : {QFontDatabase::Cyrillic, QFontDatabase::Japanese, QFontDatabase::SimplifiedChinese})
      QVERIFY2(!QFontDatabase::families(system).isEmpty(), "no font for one of the catalogue's scripts");
    l10n::applyLocaleSetting(locale, {});
    QTRY_COMPARE(sampler->cancel->text(), cancel);
    QVERIFY(QDir().mkpath(screenshotDir()));
    const QString path = screenshotDir() + QStringLiteral("/l10n_sampler_") + locale + QStringLiteral(".png");
    const QPixmap shot = sampler->grab();
    QVERIFY(!shot.isNull());
    QVERIFY(shot.save(path));
    QVERIFY(QFile::exists(path));
  }
};

QTEST_MAIN(TestL10nWidgets)
#include "tst_l10n_widgets.moc"
