// The text editor with a large profile: opening a 5,000-proxy / 100,000-rule profile (about
// 6 MB) up to its first picture, a find over it (a rare word, and a word on every rule line),
// the per-keystroke check of the save button, and opening 10 MB. Each figure is the median
// of a few runs in wall time on the UI thread, which is what the user waits for.

#include <QApplication>
#include <QElapsedTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "views/editor/code_editor.h"
#include "views/editor/editor_page.h"
#include "views/editor/find_controller.h"
#include "widgets/motion.h"

using namespace velmora;

namespace {

QString profile(int proxies, int rules) {
  QString out;
  out.reserve(proxies * 140 + rules * 48 + 1024);
  out += QStringLiteral("mixed-port: 7890\nallow-lan: false\nmode: rule\nproxies:\n");
  for (int i = 0; i < proxies; ++i)
    out += QStringLiteral(
               "  - {name: \"node-%1 香港\", type: ss, server: 127.0.%2.%3, port: %4, cipher: aes-128-gcm, "
               "password: \"p%1\"}\n")
               .arg(i)
               .arg(i / 250)
               .arg(i % 250)
               .arg(10000 + i);
  out += QStringLiteral("proxy-groups:\n  - name: Proxy\n    type: select\n    proxies:\n");
  for (int i = 0; i < std::min(proxies, 200); ++i) out += QStringLiteral("      - node-%1 香港\n").arg(i);
  out += QStringLiteral("rules:\n");
  for (int i = 0; i < rules; ++i)
    out += QStringLiteral("  - DOMAIN-SUFFIX,site-%1.static.example.com,%2\n")
               .arg(i)
               .arg(i % 3 ? "Proxy" : "DIRECT");
  out += QStringLiteral("  - MATCH,Proxy\n");
  return out;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Builds the page in a shown window and paints it once.
double openMs(const QString& text, QWidget* window) {
  QElapsedTimer t;
  t.start();
  views::EditorPageOptions o;
  o.title = QStringLiteral("profile");
  o.content = text;
  o.languages = {Language::yaml};
  o.onSave = [](QWidget*, QString, QString) {};
  auto* page = new views::EditorPage(std::move(o), window);
  window->layout()->addWidget(page);
  page->show();
  QCoreApplication::processEvents();
  page->grab();
  const double ms = t.nsecsElapsed() / 1e6;
  delete page;
  QCoreApplication::processEvents();
  return ms;
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // The offscreen platform's notes would bury the figures.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication app(argc, argv);
  theme::loadBundledFonts();
  theme::Theme theme;
  ui::motion::setScale(0);
  QWidget window;
  window.setLayout(new QVBoxLayout);
  window.resize(1000, 800);
  window.show();

  const QString six = profile(5000, 100000);
  const QString ten = profile(8000, 170000);
  std::printf("profile: 5,000 proxies, 100,000 rules: %.1f MB; large: %.1f MB\n", six.toUtf8().size() / 1e6,
              ten.toUtf8().size() / 1e6);

  std::vector<double> opens, opensTen;
  for (int i = 0; i < 5; ++i) opens.push_back(openMs(six, &window));
  for (int i = 0; i < 3; ++i) opensTen.push_back(openMs(ten, &window));
  std::printf("open 6 MB profile to first picture: median %.0f ms (min %.0f)\n", median(opens),
              *std::min_element(opens.begin(), opens.end()));
  std::printf("open 10 MB profile to first picture: median %.0f ms\n", median(opensTen));

  // Find over the open profile.
  views::EditorPageOptions o;
  o.content = six;
  o.languages = {Language::yaml};
  o.onSave = [](QWidget*, QString, QString) {};
  auto* page = new views::EditorPage(std::move(o), &window);
  window.layout()->addWidget(page);
  page->show();
  QCoreApplication::processEvents();
  views::FindController* find = page->findController();
  find->open();
  struct Case {
    const char* label;
    QString query;
    bool regex;
  };
  const Case cases[] = {{"rare word (1 match)", QStringLiteral("site-99999.static"), false},
                        {"word on a third of the lines (33,334 matches)", QStringLiteral("DIRECT"), false},
                        {"non-ASCII word (5,200 matches)", QStringLiteral("香港"), false},
                        {"regular expression (100,000 matches)", QStringLiteral("site-\\d+\\.static"), true}};
  for (const Case& c : cases) {
    if (find->options().regex != c.regex) find->toggleRegex();
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      find->setQuery(QString());
      page->editor()->setCursorPosition(0, 0);
      QElapsedTimer t;
      t.start();
      find->setQuery(c.query);
      runs.push_back(t.nsecsElapsed() / 1e6);
    }
    std::printf("find %s: median %.0f ms, %s\n", c.label, median(runs), qPrintable(find->matchText()));
  }
  find->close();

  // The save button compares the whole text on every change.
  std::vector<double> checks;
  for (int i = 0; i < 20; ++i) {
    QElapsedTimer t;
    t.start();
    const bool changed = page->hasChanges();
    checks.push_back(t.nsecsElapsed() / 1e6);
    if (changed) std::printf("unexpected change\n");
  }
  std::printf("save-button check on 6 MB: median %.2f ms\n", median(checks));
  QElapsedTimer t;
  t.start();
  const QString content = page->content();
  std::printf("reading the whole 6 MB text back (save and pop callbacks): %.0f ms\n", t.nsecsElapsed() / 1e6);
  return content.isEmpty() ? 1 : 0;
}
