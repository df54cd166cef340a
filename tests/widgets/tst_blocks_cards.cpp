// Cards and small components: card colours, subscription usage texts, emoji runs, the tooltip
// rule, icons from data or an address (against a loopback server), and the disabled look.

#include <QBuffer>
#include <QHostAddress>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include "base/scheduler.h"
#include "blocks_tests.h"
#include "theme/theme.h"
#include "widget_test_support.h"
#include "widgets/card.h"
#include "widgets/disabled_mask.h"
#include "widgets/emoji_text.h"
#include "widgets/icon_glyph.h"
#include "widgets/image_cache.h"
#include "widgets/paint.h"
#include "widgets/setting_card.h"
#include "widgets/subscription_info_view.h"
#include "widgets/target_icon.h"
#include "widgets/tooltip_text.h"

using namespace velmora::ui;

namespace {

// A loopback HTTP server answering every request with one fixed reply.
class OneReplyServer : public QTcpServer {
 public:
  // The reply body, written as it is right after the headers.
  QByteArray body;
  QByteArray contentType = "image/png";
  // When false, the reply carries no Content-Length, so the client can find the end only when the
  // connection closes.
  bool declareLength = true;
  // Counts requests whose headers were complete; the tests use it to show that a second load came
  // from the cache.
  int requests = 0;

  OneReplyServer() {
    // Port 0 lets the system pick a free port; url() reads it back through serverPort().
    listen(QHostAddress::LocalHost, 0);
    connect(this, &QTcpServer::newConnection, this, [this] {
      while (QTcpSocket* s = nextPendingConnection()) {
        connect(s, &QTcpSocket::readyRead, s, [this, s] {
          // Answers only once a single read contains the blank line that ends the request headers;
          // any request body is not looked at.
          if (!s->readAll().contains("\r\n\r\n")) return;
          ++requests;
          QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: " + contentType + "\r\nConnection: close\r\n";
          if (declareLength) head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
          s->write(head + "\r\n");
          s->write(body);
          // Closing after the body, together with "Connection: close", marks the end of the reply
          // even when no length was sent.
          s->disconnectFromHost();
        });
        // Each socket deletes itself once the client side disconnects.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QString url(const QString& path) const {
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
  }
};

// Encodes a solid-colour image of the given size as PNG in memory; the same bytes serve both the
// data addresses and the HTTP replies.
QByteArray pngBytes(QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(QColor(0x21, 0x96, 0xf3));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

// Counts the icon's picture changes from its creation on.
struct ImageWatch {
  int changes = 0;
  explicit ImageWatch(CommonTargetIcon& icon) {
    // Using the icon as the connection's context ends the counting when the icon is destroyed.
    QObject::connect(&icon, &CommonTargetIcon::imageChanged, &icon, [this] { ++changes; });
  }
};

}  // namespace

class CardTest : public QObject {
  Q_OBJECT
 private slots:
  // The network client runs its HTTP work on a thread with an event loop of its own; start it
  // once here so the nested-loop count of the UI thread stays meaningful.
  void initTestCase() {
    OneReplyServer server;
    server.body = "x";
    bool done = false;
    ImageCache::instance().fetch(server.url(QStringLiteral("warm-up")), this,
                                 [&](std::optional<QByteArray>) { done = true; });
    QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
    // Clearing after the warm-up keeps its entry from serving any later test.
    ImageCache::instance().clear();
  }
  // The nested-loop count is reset before each test and must read zero afterwards, so no code
  // under test may leave a nested event loop open.
  void init() { testing::resetNestedLoops(); }
  void cleanup() { QCOMPARE(testing::nestedLoops(), 0); }

  // A token is a colour-role name, optionally followed by "@alpha"; for example, "primary@153"
  // means the primary role at alpha 153. An empty outline means the card draws no outline.
  void cardColors_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("hovered");
    QTest::addColumn<QString>("fill");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("outline");  // empty: none
    QTest::newRow("plain") << int(CommonCardType::plain) << false << false << "surfaceContainerLow"
                           << "onSurfaceVariant"
                           << "surfaceContainerHighest";
    QTest::newRow("plain hovered") << int(CommonCardType::plain) << false << true << "surfaceContainerLow"
                                   << "onSurfaceVariant"
                                   << "primary@153";
    QTest::newRow("plain selected") << int(CommonCardType::plain) << true << false << "secondaryContainer"
                                    << "onSecondaryContainer"
                                    << "primary";
    QTest::newRow("plain selected hovered")
        << int(CommonCardType::plain) << true << true << "secondaryContainer"
        << "onSecondaryContainer"
        << "primary@204";
    QTest::newRow("filled") << int(CommonCardType::filled) << false << true << "surfaceContainerHigh"
                            << "onSurfaceVariant"
                            << "";
    QTest::newRow("filled selected") << int(CommonCardType::filled) << true << false
                                     << "secondaryContainer@204"
                                     << "onSecondaryContainer"
                                     << "";
  }
  void cardColors() {
    QFETCH(int, type);
    QFETCH(bool, selected);
    QFETCH(bool, hovered);
    QFETCH(QString, fill);
    QFETCH(QString, content);
    QFETCH(QString, outline);
    const velmora::theme::ColorScheme s = velmora::theme::colorScheme();
    // The macro expands to one `if` per role listed by VELMORA_COLOR_ROLES; a token that names no
    // role leaves `c` as an invalid colour.
    const auto colour = [&](const QString& token) {
      const QString role = token.section(QLatin1Char('@'), 0, 0);
      QColor c;
#define VELMORA_PICK(name) \
  if (role == QLatin1String(#name)) c = s.name;
      VELMORA_COLOR_ROLES(VELMORA_PICK)
#undef VELMORA_PICK
      if (token.contains(QLatin1Char('@'))) c = alpha(c, token.section(QLatin1Char('@'), 1).toInt());
      return c;
    };
    // The hovered flag is tried in each of the three CardState positions in turn, and each state
    // must give the same colours as the expected row.
    for (const CardState state : {CardState{hovered, false, false}, CardState{false, hovered, false},
                                  CardState{false, false, hovered}}) {
      const CardColors c = velmora::ui::cardColors(s, CommonCardType(type), selected, state);
      QCOMPARE(c.fill, colour(fill));
      QCOMPARE(c.content, colour(content));
      // Whether an outline exists must match the row; its colour is compared only when there is
      // one.
      QCOMPARE(c.outline.has_value(), !outline.isEmpty());
      if (c.outline) QCOMPARE(*c.outline, colour(outline));
    }
  }

  void cardWithoutActionDoesNotReact() {
    int presses = 0;
    CommonCard card(new QWidget);
    card.resize(100, 60);
    // With no action, the card takes no focus and a click counts nothing; setting an action
    // switches it to strong focus, and only the click after that brings presses to 1.
    QCOMPARE(card.focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(50, 30));
    card.setOnPressed([&] { ++presses; });
    QCOMPARE(card.focusPolicy(), Qt::StrongFocus);
    QTest::mouseClick(&card, Qt::LeftButton, {}, QPoint(50, 30));
    QCOMPARE(presses, 1);
    // What the card holds reads the content colour.
    card.setSelected(true);
    // After the selection changes, the child's WindowText colour follows the card's content
    // colour.
    QCOMPARE(card.child()->palette().color(QPalette::WindowText), card.colors().content);
  }

  // A header draws its icon at 24 on its own and at the card's icon size (20) in a card; the
  // small settings card's icon is the card's size too. The pixels drawn stay inside that size.
  void headerIconSizes_data() {
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("size");
    QTest::newRow("standalone header") << "header" << 24;
    QTest::newRow("card header") << "card" << 20;
    QTest::newRow("setting info card") << "setting" << 20;
  }
  void headerIconSizes() {
    QFETCH(QString, where);
    QFETCH(int, size);
    const Info info{QStringLiteral("Network"), "bolt"};
    std::unique_ptr<QWidget> widget;
    if (where == "header") {
      widget = std::make_unique<InfoHeader>(info);
    } else if (where == "card") {
      auto card = std::make_unique<CommonCard>(new QWidget);
      card->setInfo(info);
      widget = std::move(card);
    } else {
      widget = std::make_unique<SettingInfoCard>(info, false, [] {});
    }
    // The extra 40 px of height keeps the icon from being clipped in the grab.
    widget->resize(240, widget->sizeHint().height() + 40);
    widget->show();
    QVERIFY(QTest::qWaitForWindowExposed(widget.get()));
    auto* icon = widget->findChild<IconGlyph*>();
    QVERIFY(icon);
    QCOMPARE(icon->iconSize(), double(size));
    QCOMPARE(icon->size(), QSize(size, size));
    // The glyph's ink, found in a box a little larger than the largest icon around it.
    const QRect around = QRect(icon->mapTo(widget.get(), QPoint(-4, -4)), QSize(size + 8, size + 8))
                             .intersected(widget->rect());
    const QImage image = widget->grab(around).toImage().convertToFormat(QImage::Format_ARGB32);
    // The top-left pixel is taken as the background, and every pixel that differs from it counts
    // as ink.
    const QRgb background = image.pixel(0, 0);
    int top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y)
      for (int x = 0; x < image.width(); ++x)
        if (image.pixel(x, y) != background) {
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    // With no ink, bottom stays -1 and top stays at the height, so the ink value is negative and
    // the check below fails.
    const int ink = bottom - top + 1;
    // For size 24, the ink must be 17 to 24 rows (24 * 2 / 3 = 16); for size 20, it must be 14 to
    // 20.
    QVERIFY2(ink > size * 2 / 3 && ink <= size, qPrintable(QString("ink %1 for size %2").arg(ink).arg(size)));
  }

  void subscriptionTexts_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<qint64>("used");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<qint64>("expire");
    QTest::addColumn<QString>("text");  // empty: nothing shown
    QTest::addColumn<double>("progress");
    QTest::newRow("no info") << false << 0LL << 0LL << 0LL << "" << 0.0;
    QTest::newRow("no total") << true << 1024LL << 0LL << 0LL << "" << 0.0;
    // 1 GiB of 4 GiB gives progress 0.25; in the next row, 5 GiB of 4 GiB is capped at 1.0.
    QTest::newRow("no expiry") << true << (1LL << 30) << (4LL << 30) << 0LL
                               << "1GB / 4GB \u00B7 Long term effective" << 0.25;
    QTest::newRow("over use") << true << (5LL << 30) << (4LL << 30) << 0LL
                              << "5GB / 4GB \u00B7 Long term effective" << 1.0;
    // An expiry this far in the future must show the same text as having no expiry at all.
    QTest::newRow("beyond dates") << true << 0LL << 1024LL << 9'000'000'000'000LL
                                  << "0B / 1KB \u00B7 Long term effective" << 0.0;
  }
  void subscriptionTexts() {
    QFETCH(bool, present);
    QFETCH(qint64, used);
    QFETCH(qint64, total);
    QFETCH(qint64, expire);
    QFETCH(QString, text);
    QFETCH(double, progress);
    std::optional<SubscriptionInfo> info;
    // `used` is split across the first two fields; for an odd value, the second field gets the
    // extra byte.
    if (present) info = SubscriptionInfo{used / 2, used - used / 2, total, expire};
    SubscriptionInfoView view(info);
    QCOMPARE(view.display().has_value(), !text.isEmpty());
    // A view that has a text must be visible; a view without one may be either.
    QCOMPARE(view.isVisibleTo(nullptr) || text.isEmpty(), true);
    if (!text.isEmpty()) {
      QCOMPARE(view.display()->text, text);
      QCOMPARE(view.display()->progress, progress);
    }
  }

  void subscriptionDateIsLocal() {
    // The expiry is built from a local date and time at noon, so the displayed date must be the
    // local date, not one shifted by the UTC offset.
    const qint64 expire = QDateTime(QDate(2031, 5, 6), QTime(12, 0)).toSecsSinceEpoch();
    const auto d = subscriptionDisplay(SubscriptionInfo{0, 512, 1024, expire});
    QVERIFY(d);
    QVERIFY2(d->text.endsWith(QStringLiteral(" \u00B7 2031-05-06")), qPrintable(d->text));
  }

  void emojiRuns_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("runs");  // emoji runs start with '*'
    QTest::newRow("no emoji") << "Tokyo 01" << QStringList{"Tokyo 01"};
    QTest::newRow("only an emoji") << "\U0001F680" << QStringList{"*\U0001F680"};
    QTest::newRow("flag and text") << "\U0001F1EF\U0001F1F5 Tokyo"
                                   << QStringList{"*\U0001F1EF\U0001F1F5", " Tokyo"};
    // A skin-tone modifier stays in its emoji's run; the keycap row expects its digit inside the
    // emoji run, while the plain digits and signs row stays plain text.
    QTest::newRow("skin tone stays whole")
        << "ok \U0001F44D\U0001F3FD!" << QStringList{"ok ", "*\U0001F44D\U0001F3FD", "!"};
    QTest::newRow("keycap") << "1\uFE0F\u20E3 one" << QStringList{"*1\uFE0F\u20E3", " one"};
    QTest::newRow("plain digits and signs") << "(c) 2024 #1" << QStringList{"(c) 2024 #1"};
    QTest::newRow("empty") << "" << QStringList{};
  }
  void emojiRuns() {
    QFETCH(QString, text);
    QFETCH(QStringList, runs);
    QStringList got;
    for (const TextRun& r : velmora::ui::emojiRuns(text))
      got << (r.emoji ? QStringLiteral("*") : QString()) + r.text;
    QCOMPARE(got, runs);
    EmojiText widget(text);
    // The widget must produce one run for each expected run.
    QCOMPARE(widget.runs().size(), runs.size());
  }

  void emojiTextLimitsLines() {
    // Sixty repetitions of "word " after the emoji are far more than two lines hold at 200 px.
    EmojiText text(QStringLiteral("\U0001F680 ") + QString(QStringLiteral("word ")).repeated(60));
    text.setMaxLines(2);
    text.setOverflow(EmojiText::Overflow::ellipsis);
    const QStringList lines = text.linesFor(200);
    QCOMPARE(lines.size(), 2);
    // The last kept line must end with the horizontal ellipsis, U+2026.
    QVERIFY(lines.back().endsWith(QChar(0x2026)));
  }

  void tooltipOnlyWhenCut_data() {
    QTest::addColumn<int>("extra");
    QTest::addColumn<bool>("tooltip");
    QTest::newRow("fits") << 0 << false;
    // An extra of -1 makes the widget one pixel narrower than the rounded-up text width.
    QTest::newRow("1 px too wide") << -1 << true;
  }
  void tooltipOnlyWhenCut() {
    QFETCH(int, extra);
    QFETCH(bool, tooltip);
    TooltipText text(QStringLiteral("proxy-group-with-a-long-name"));
    // Rounding up keeps the "fits" row at least as wide as the text's advance.
    const int w = int(std::ceil(QFontMetricsF(text.textFont()).horizontalAdvance(text.text())));
    text.resize(w + extra, 20);
    text.show();
    QCOMPARE(text.isElided(), tooltip);
    QCOMPARE(text.toolTip().isEmpty(), !tooltip);
  }

  void targetIconRoutes_data() {
    QTest::addColumn<QString>("src");
    QTest::addColumn<int>("route");
    QTest::addColumn<bool>("lookups");
    QTest::addColumn<bool>("picture");
    const QString png = QString::fromLatin1(pngBytes(QSize(8, 8)).toBase64());
    QTest::newRow("empty") << "" << int(CommonTargetIcon::Source::fallback) << false << false;
    QTest::newRow("data") << "data:image/png;base64," + png << int(CommonTargetIcon::Source::data) << false
                          << true;
    // "AAAA" decodes as base64 but is no PNG, so the icon takes the data route and still shows its
    // fallback.
    QTest::newRow("broken data") << "data:image/png;base64,AAAA" << int(CommonTargetIcon::Source::data)
                                 << false << false;
    // Nothing after "base64,": the whole text goes to the cache, which fetches only http(s).
    QTest::newRow("nothing after base64,")
        << "data:image/png;base64," << int(CommonTargetIcon::Source::cache) << true << false;
    // A file address also goes to the cache; the lookup is counted, but no picture arrives.
    QTest::newRow("file address refused")
        << "file:///etc/passwd" << int(CommonTargetIcon::Source::cache) << true << false;
  }
  void targetIconRoutes() {
    QFETCH(QString, src);
    QFETCH(int, route);
    QFETCH(bool, lookups);
    QFETCH(bool, picture);
    // Comparing with this count shows whether this icon consulted the cache.
    const int before = ImageCache::instance().lookups();
    CommonTargetIcon icon(src, 24);
    ImageWatch watch(icon);
    // Data rows, the broken one included, are expected to emit imageChanged at least once.
    if (route == int(CommonTargetIcon::Source::data)) QTRY_VERIFY_WITH_TIMEOUT(watch.changes > 0, 5000);
    testing::settle();
    QCOMPARE(int(icon.route()), route);
    QCOMPARE(ImageCache::instance().lookups() > before, lookups);
    QCOMPARE(!icon.showsFallback(), picture);
  }

  void targetIconDownloads_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("picture");
    QTest::newRow("png") << "png" << true;
    QTest::newRow("svg") << "svg" << true;
    QTest::newRow("not a picture") << "text" << false;
    QTest::newRow("too large a body") << "huge" << false;
    QTest::newRow("too many pixels") << "pixels" << false;
  }
  void targetIconDownloads() {
    QFETCH(QString, kind);
    QFETCH(bool, picture);
    // Clears the cache's directory setting and its contents, so every row starts with a download.
    ImageCache::instance().setDirectory(QString());
    ImageCache::instance().clear();
    OneReplyServer server;
    QString path = QStringLiteral("icon-%1.png").arg(kind);
    if (kind == QLatin1String("png")) {
      server.body = pngBytes(QSize(64, 64));
    } else if (kind == QLatin1String("svg")) {
      server.contentType = "image/svg+xml";
      server.body =
          "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'><rect width='10' height='10' "
          "fill='#ff0000'/></svg>";
      path = QStringLiteral("icon.svg");
    } else if (kind == QLatin1String("text")) {
      server.body = "hello";
    } else if (kind == QLatin1String("huge")) {
      // The body is 4096 bytes over kMaxBytes and declares no length, so the limit has to be
      // applied while the bytes are being read.
      server.body = QByteArray(ImageCache::kMaxBytes + 4096, 'x');
      server.declareLength = false;
    } else {
      // A small file that declares a picture of 30000 × 30000 pixels.
      QImage tiny(1, 1, QImage::Format_ARGB32);
      tiny.fill(Qt::red);
      QByteArray bytes;
      QBuffer b(&bytes);
      b.open(QIODevice::WriteOnly);
      tiny.save(&b, "PNG");
      // Bytes 16 to 23 of a PNG hold the width and height of its header chunk as big-endian
      // integers; only those bytes are overwritten.
      bytes.replace(16, 8, QByteArray::fromHex("0000753000007530"));
      server.body = bytes;
    }
    CommonTargetIcon icon(server.url(path), 24);
    ImageWatch watch(icon);
    // Waits for the server to receive exactly one request before checking the outcome.
    QTRY_VERIFY_WITH_TIMEOUT(server.requests == 1, 5000);
    if (picture) QTRY_VERIFY_WITH_TIMEOUT(watch.changes > 0, 5000);
    // The extra 100 ms lets a late picture change or failure land before the fallback check.
    QTest::qWait(100);
    QCOMPARE(!icon.showsFallback(), picture);
    // A second icon of the same address is served from the cache.
    if (picture) {
      CommonTargetIcon again(server.url(path), 24);
      ImageWatch second(again);
      QTRY_VERIFY_WITH_TIMEOUT(second.changes > 0, 5000);
      QVERIFY(!again.showsFallback());
      // The request count is still 1, so the second icon was never fetched over the network.
      QCOMPARE(server.requests, 1);
    }
  }

  void disabledMaskPixels_data() {
    QTest::addColumn<QRgb>("in");
    QTest::addColumn<QRgb>("out");
    QTest::newRow("colour") << qRgba(200, 100, 50, 255) << qRgba(147, 147, 147, 255);
    // Alpha passes through unchanged, black is lifted to 30 and white stays at 255.
    QTest::newRow("alpha kept") << qRgba(200, 100, 50, 80) << qRgba(147, 147, 147, 80);
    QTest::newRow("white clamps") << qRgba(255, 255, 255, 255) << qRgba(255, 255, 255, 255);
    QTest::newRow("black lifts") << qRgba(0, 0, 0, 255) << qRgba(30, 30, 30, 255);
  }
  void disabledMaskPixels() {
    QFETCH(QRgb, in);
    QFETCH(QRgb, out);
    QCOMPARE(disabledMaskPixel(in), out);
    QImage image(2, 2, QImage::Format_ARGB32);
    image.fill(in);
    // The whole-image mask must give the same result as the per-pixel function.
    QCOMPARE(applyDisabledMask(image).pixel(1, 1), out);
  }

  void disabledMaskKeepsTheChild() {
    auto* edit = new QLineEdit(QStringLiteral("typed"));
    DisabledMask mask(edit);
    mask.resize(200, 40);
    mask.show();
    mask.setDisabledLook(true);
    QVERIFY(mask.isDisabledLook());
    const QImage grey = mask.grab().toImage();
    const QColor c = grey.pixelColor(grey.width() / 2, grey.height() / 2);
    // Equal red and green at the centre show that the child is drawn in grey.
    QCOMPARE(c.red(), c.green());
    mask.setDisabledLook(false);
    // After the disabled look is switched off, the same child is still held, with its text kept.
    QCOMPARE(mask.child(), edit);
    QCOMPARE(edit->text(), QStringLiteral("typed"));
  }
};

int runCardTests(int argc, char** argv) {
  CardTest t;
  // qExec receives argc and argv, so command-line options apply to this class's run.
  return QTest::qExec(&t, argc, argv);
}

#include "tst_blocks_cards.moc"
