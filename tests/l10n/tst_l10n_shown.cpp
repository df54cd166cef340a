// Texts that reach the user from below the views: a failed download and the update check as
// the error texts the program shows, and accessible descriptions as a screen reader reads them.
// Each in the language loaded, not in English. Real loopback servers, real widgets.

#include <QAccessible>
#include <QApplication>
#include <QTest>
#include <QVBoxLayout>

#include "../net/http_stub.h"
#include "../net/net_test_support.h"
#include "../support/closed_port.h"
#include "l10n/l10n.h"
#include "manager/notice_card.h"
#include "net/request.h"
#include "widget_test_support.h"
#include "widgets/window_header.h"

using namespace velmora;
using namespace velmora::net;

namespace {

NetSettings loopbackSettings(const QUrl& base) {
  NetSettings settings;
  settings.helperBase = base;
  settings.updateBase = base;
  settings.appVersion = QStringLiteral("1.9.5");
  settings.proxyState = [] { return ProxyRunState{}; };
  return settings;
}

QString accessibleDescription(QWidget* widget) {
  QAccessibleInterface* a = QAccessible::queryAccessibleInterface(widget);
  return a ? a->text(QAccessible::Description) : QString();
}

}  // namespace

class TestShownTexts : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { testing::startWidgetTests(); }
  void cleanup() { AppLocalizations::load(QStringLiteral("en")); }

  // The download of a subscription fails: the text the profile page shows is in the language
  // loaded, names the address without its query, and keeps the system's reason as it is.
  void downloadFailure_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");  // "@" stands for the address without its query
    QTest::newRow("ru redirect loop") << "ru"
                                      << "/loop?token=secret"
                                      << "Запрос к @ перенаправляется по кругу";
    QTest::newRow("ja redirect loop") << "ja"
                                      << "/loop?token=secret"
                                      << "@ へのリクエストがリダイレクトのループに陥っています";
    QTest::newRow("ru HTTP status") << "ru"
                                    << "/missing?token=secret"
                                    << "Запрос к @ завершился ошибкой: HTTP-код 404";
    QTest::newRow("ja HTTP status") << "ja"
                                    << "/missing?token=secret"
                                    << "@ へのリクエストが HTTP ステータス 404 で失敗しました";
    QTest::newRow("zh_CN HTTP status") << "zh_CN"
                                       << "/missing?token=secret"
                                       << "对 @ 的请求失败，HTTP 状态码为 404";
  }
  void downloadFailure() {
    QFETCH(QString, locale);
    QFETCH(QString, path);
    QFETCH(QString, expected);
    HttpStub stub;
    stub.route(QStringLiteral("/loop"), StubReply{302, {{"Location", "/loop?token=secret"}}, {}});
    stub.route(QStringLiteral("/missing"), StubReply{404, {}, "no"});
    AppLocalizations::load(locale);
    Request request(loopbackSettings(stub.url(QString())));
    const QUrl url(stub.url(QString()).toString() + path);
    const auto outcome = runTask(request.getFileResponseForUrl(url));
    QVERIFY(errorOf(outcome));
    const QString where = url.toDisplayString(QUrl::RemoveQuery);
    QCOMPARE(*errorOf(outcome), QString(expected).replace(QLatin1Char('@'), where));
  }

  // Nothing answers on the port: the sentence is the language's, the reason the system's.
  void refusedConnection_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::newRow("ru") << "ru"
                        << "Запрос к "
                        << " завершился ошибкой: ";
    QTest::newRow("ja") << "ja"
                        << ""
                        << " へのリクエストが失敗しました: ";
  }
  void refusedConnection() {
    QFETCH(QString, locale);
    QFETCH(QString, before);
    QFETCH(QString, after);
    ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const QString where = QStringLiteral("http://127.0.0.1:%1/sub").arg(closed.port());
    AppLocalizations::load(locale);
    Request request(loopbackSettings(QUrl(where)));
    const auto outcome = runTask(request.getFileResponseForUrl(
        QUrl(QStringLiteral("http://user:pass@127.0.0.1:%1/sub?token=secret").arg(closed.port()))));
    QVERIFY(errorOf(outcome));
    const QString text = *errorOf(outcome);
    QVERIFY2(text.startsWith(before + where + after), qPrintable(text));
    QVERIFY2(text.size() > (before + where + after).size(), qPrintable(text));  // the reason
    QVERIFY2(!text.contains(QLatin1String("secret")) && !text.contains(QLatin1String("pass")),
             qPrintable(text));
  }

  // The release service names a tag that is not a version: the update check's message.
  void updateCheckTag_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ja") << "ja"
                        << "リリースタグ \"next\" はバージョンではありません";
    QTest::newRow("ru") << "ru"
                        << "Метка выпуска \"next\" не является версией";
  }
  void updateCheckTag() {
    QFETCH(QString, locale);
    QFETCH(QString, expected);
    HttpStub stub;
    stub.route(QStringLiteral("/update/check"),
               StubReply{200, {{"Content-Type", "application/json"}}, R"({"tag_name": "next"})"});
    AppLocalizations::load(locale);
    Request request(loopbackSettings(stub.url(QString())));
    const auto outcome = runTask(request.checkForUpdate());
    QVERIFY(errorOf(outcome));
    QCOMPARE(*errorOf(outcome), expected);
  }

  // The pin of the title bar and a notice, as a screen reader reads their descriptions.
  void accessibleDescriptions_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("notPinned");
    QTest::addColumn<QString>("pinned");
    QTest::addColumn<QString>("notice");
    QTest::newRow("ru") << "ru"
                        << "Не закреплено"
                        << "Закреплено"
                        << "уведомление";
    QTest::newRow("ja") << "ja"
                        << "固定されていません"
                        << "固定中"
                        << "通知";
  }
  void accessibleDescriptions() {
    QFETCH(QString, locale);
    QFETCH(QString, notPinned);
    QFETCH(QString, pinned);
    QFETCH(QString, notice);
    AppLocalizations::load(locale);
    QWidget window(nullptr, Qt::Window | Qt::FramelessWindowHint);
    auto* column = new QVBoxLayout(&window);
    auto* header = new ui::WindowHeader;
    column->addWidget(header);
    auto* card = new manager::NoticeCard("n1", QStringLiteral("x"));
    column->addWidget(card);
    window.resize(500, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(accessibleDescription(header->pinButton()), notPinned);
    QTest::mouseClick(header->pinButton(), Qt::LeftButton);
    QTRY_VERIFY(header->isPinned());
    QCOMPARE(accessibleDescription(header->pinButton()), pinned);
    QCOMPARE(accessibleDescription(card), notice);
    testing::saveScreenshot(&window, QStringLiteral("l10n_shown_pinned_") + locale);
  }
};

QTEST_MAIN(TestShownTexts)
#include "tst_l10n_shown.moc"
