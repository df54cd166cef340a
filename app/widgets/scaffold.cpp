/*
 * Builds a page as one vertical column: the own app bar, a keyword chip area, then a last slot
 * holding either the body or a stretch placeholder. The floating button sits outside the layout
 * and is placed by placeFab on every resize and show. Search mode is driven by m_searchState: it
 * counts as searching while it holds a query. Every change to that state goes through
 * rebuildAppBar, which swaps the app bar between its search form and its normal form. Keyword
 * edits rebuild every chip, emit keywordsChanged and post the callback report.
 */
#include "widgets/scaffold.h"
#include "widgets/retranslate.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/l10n.h"
#include "theme/icons.h"
#include "theme/theme.h"
#include "widgets/buttons.h"
#include "widgets/flow_layout.h"
#include "widgets/paint.h"
#include "widgets/pop_scope.h"

namespace velmora::ui {

namespace {
// App bar background while searching in a dark scheme; a light scheme uses white.
const QColor kSearchDark(0xFF212121);
const QColor kSearchIcon(0xFF9E9E9E);
}  // namespace

// The delete cross emits the chip's current text, which the scaffold connects to deleteKeyword.
KeywordChip::KeywordChip(const QString& label, QWidget* parent)
    : CommonChip(
          label, [this] { emit deleteRequested(text()); }, ChipType::delete_, {}, parent) {}

// ---------------------------------------------------------------------------------------------

CommonScaffold::CommonScaffold(QWidget* parent) : QWidget(parent) {
  m_column = new QVBoxLayout(this);
  m_column->setContentsMargins(0, 0, 0, 0);
  m_column->setSpacing(0);
  m_appBar = new AppBar(this);
  m_keywordArea = new QWidget(this);
  m_keywordFlow = new FlowLayout(m_keywordArea, 8, 8);
  m_keywordFlow->setContentsMargins(16, 16, 16, 16);
  m_keywordArea->hide();
  m_searchInput = new QLineEdit(this);
  m_searchInput->setFrame(false);
  // Named for a screen reader too: a placeholder is only its description.
  bindTexts(m_searchInput, [this] {
    m_searchInput->setPlaceholderText(appLocalizations().search());
    m_searchInput->setAccessibleName(appLocalizations().search());
  });
  m_searchInput->setFont(textFont(theme::TextRole::titleLarge));
  m_searchInput->setAttribute(Qt::WA_MacShowFocusRect, false);
  m_searchInput->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none; }"));
  // Shown only once rebuildAppBar makes it the app bar's title widget.
  m_searchInput->hide();
  // Without a current theme at construction, the font never follows later theme changes.
  if (auto* theme = theme::Theme::current())
    connect(theme, &theme::Theme::changed, this,
            [this] { m_searchInput->setFont(textFont(theme::TextRole::titleLarge)); });
  // textEdited fires only for user edits, not for clear(), which is why clearInput reports the
  // empty text itself.
  connect(m_searchInput, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (m_searchState && m_searchState->onSearch) m_searchState->onSearch(text.toStdString());
  });
  m_column->addWidget(m_appBar);
  m_column->addWidget(m_keywordArea);
  // The placeholder keeps the column's last slot filled; setBody replaces whatever sits at index
  // count()-1.
  m_column->addStretch(1);
  // m_searchState is still empty here, so the bar starts in its normal form.
  rebuildAppBar();
}

CommonScaffold::~CommonScaffold() = default;

// Walks up from the widget itself, so a scaffold passed in returns itself.
CommonScaffold* CommonScaffold::of(const QWidget* widget) {
  for (const QWidget* w = widget; w; w = w->parentWidget()) {
    if (auto* s = qobject_cast<CommonScaffold*>(const_cast<QWidget*>(w))) return s;
  }
  return nullptr;
}

void CommonScaffold::setTitle(const QString& title) {
  m_appBar->setTitle(title);
}

// Old actions missing from the new list are deleted later; those passed again are kept and
// re-added.
void CommonScaffold::setActions(const QList<QWidget*>& actions) {
  for (QWidget* w : m_actions) {
    if (!actions.contains(w)) w->deleteLater();
  }
  m_actions = actions;
  rebuildAppBar();
}

void CommonScaffold::setBody(QWidget* body) {
  if (m_body == body) return;
  // The body or placeholder is always the last item, because setAppBar inserts at 0 and the app
  // bar and keyword area come first.
  const int index = m_column->count() - 1;
  if (m_body) {
    m_column->removeWidget(m_body);
    m_body->deleteLater();
  } else {
    // No body yet, so the last item is the stretch placeholder; takeAt hands over the item, which
    // is deleted here.
    delete m_column->takeAt(index);
  }
  m_body = body;
  if (body) {
    body->setParent(this);
    m_column->addWidget(body, 1);
    body->show();
  } else {
    m_column->addStretch(1);
  }
  // The new body is added after the floating button, so it would otherwise paint over it.
  if (m_fab) m_fab->raise();
}

void CommonScaffold::setAppBar(QWidget* appBar) {
  if (m_customAppBar == appBar) return;
  if (m_customAppBar) {
    m_column->removeWidget(m_customAppBar);
    m_customAppBar->deleteLater();
  }
  m_customAppBar = appBar;
  if (appBar) {
    appBar->setParent(this);
    m_column->insertWidget(0, appBar);
    appBar->show();
    // The own bar stays in the column but hidden, so passing nullptr later shows it again.
    m_appBar->hide();
  } else {
    m_appBar->show();
  }
}

void CommonScaffold::setFloatingActionButton(QWidget* button) {
  if (m_fab == button) return;
  // The floating button is not in the layout; only placeFab positions it.
  if (m_fab) m_fab->deleteLater();
  m_fab = button;
  if (button) {
    button->setParent(this);
    button->show();
    button->raise();
    placeFab();
  }
}

void CommonScaffold::setBackgroundColor(std::optional<QColor> color) {
  m_background = color;
  update();
}

QColor CommonScaffold::backgroundColor() const {
  return m_background.value_or(theme::colorScheme(this).surface);
}

void CommonScaffold::setSearchState(std::optional<AppBarSearchState> state) {
  // Comparing against the caller's last options, not m_searchState, means setting the same options
  // again does not close a search that enterSearching opened.
  if (m_componentSearchState == state) return;
  m_componentSearchState = state;
  updateSearchState(std::move(state));
}

void CommonScaffold::setOnKeywordsUpdate(std::function<void(const QStringList&)> callback) {
  m_onKeywordsUpdate = std::move(callback);
  reportKeywords();
}

void CommonScaffold::addKeyword(const QString& keyword) {
  // Duplicates are ignored; each accepted change rebuilds every chip, so adding "b" to ["a"]
  // recreates two chips.
  if (m_keywords.contains(keyword)) return;
  QStringList next = m_keywords;
  next.append(keyword);
  m_keywords = next;
  rebuildKeywords();
}

void CommonScaffold::deleteKeyword(const QString& keyword) {
  // addKeyword refuses duplicates, so the first occurrence is the only one.
  const int index = m_keywords.indexOf(keyword);
  if (index < 0) return;
  QStringList next = m_keywords;
  next.removeAt(index);
  m_keywords = next;
  rebuildKeywords();
}

QList<KeywordChip*> CommonScaffold::keywordChips() const {
  QList<KeywordChip*> out;
  for (int i = 0; i < m_keywordFlow->count(); ++i) {
    if (auto* chip = qobject_cast<KeywordChip*>(m_keywordFlow->itemAt(i)->widget())) out.append(chip);
  }
  return out;
}

bool CommonScaffold::isSearching() const {
  return m_searchState && m_searchState->query.has_value();
}

void CommonScaffold::enterSearching() {
  if (!m_searchState) return;
  updateSearchState(m_searchState->opened());
}

void CommonScaffold::handleExitSearching() {
  if (!isSearching()) return;
  // Clearing first reports "" while the open state's onSearch callback is still in place.
  clearInput();
  updateSearchState(m_searchState->closed());
}

void CommonScaffold::handleClear() {
  // The first press empties the input; only a press on an empty input leaves search mode.
  if (!m_searchInput->text().isEmpty()) {
    clearInput();
    return;
  }
  if (m_searchState) updateSearchState(m_searchState->closed());
}

void CommonScaffold::clearInput() {
  m_searchInput->clear();
  if (m_searchState && m_searchState->onSearch) m_searchState->onSearch(std::string());
}

void CommonScaffold::updateSearchState(std::optional<AppBarSearchState> state) {
  m_searchState = std::move(state);
  rebuildAppBar();
}

void CommonScaffold::rebuildAppBar() {
  const bool searching = isSearching();
  const theme::ColorScheme s = theme::colorScheme(this);
  if (searching) {
    auto* back = m_appBar->leadingWidget();
    // The back button is recognised by its property, so repeated rebuilds reuse it instead of
    // stacking new ones.
    if (!back || !back->property("velmoraSearchBack").toBool()) {
      auto* button = new IconButton("arrow_back");
      button->setProperty("velmoraSearchBack", true);
      bindTexts(button, [button] { button->setAccessibleName(appLocalizations().back()); });
      connect(button, &QAbstractButton::clicked, this, &CommonScaffold::handleExitSearching);
      m_appBar->setLeading(AppBar::Leading::custom, button);
    }
    m_appBar->setTitleWidget(m_searchInput);
    // Created once, with the scaffold as parent, and found again by its object name.
    auto* close = findChild<IconButton*>(QStringLiteral("velmoraSearchClose"));
    if (!close) {
      close = new IconButton("close", this);
      close->setObjectName(QStringLiteral("velmoraSearchClose"));
      bindTexts(close, [close] { close->setAccessibleName(appLocalizations().clearSearch()); });
      connect(close, &QAbstractButton::clicked, this, &CommonScaffold::handleClear);
    }
    m_appBar->setActions({close});
    m_appBar->setBackground(s.dark ? kSearchDark : QColor(Qt::white));
    m_appBar->setIconColor(kSearchIcon);
    m_searchInput->setFocus();
    // The pop scope and back block live on the app bar for one search session and are deleted when
    // it ends.
    if (!m_popScope) {
      // While searching, back leaves search mode and closing the window is ignored.
      m_popScope = new CommonPopScope(m_appBar, [this](std::function<void(bool)> answer) {
        // This is checked when back is pressed, not when the scope was made, so a search already
        // left lets the pop through.
        if (isSearching()) {
          handleExitSearching();
          answer(false);
        } else {
          answer(true);
        }
      });
      m_backBlock = new SystemBackBlock(m_appBar);
    }
  } else {
    // QPointer members are null if these were already destroyed, so both deletes are skipped then.
    if (m_popScope) delete m_popScope;
    if (m_backBlock) delete m_backBlock;
    // The implied leading is restored only in place of the search back button or an empty slot; a
    // caller's own leading stays.
    if (m_appBar->leadingWidget() && m_appBar->leadingWidget()->property("velmoraSearchBack").toBool())
      m_appBar->setLeading(AppBar::Leading::implied);
    if (m_appBar->leadingWidget() == nullptr) m_appBar->setLeading(AppBar::Leading::implied);
    m_appBar->setTitleWidget(nullptr);
    QList<QWidget*> actions;
    // The search button needs both an active state and the caller's options asking for
    // autoAddSearch.
    const bool showSearch = m_searchState && m_componentSearchState && m_componentSearchState->autoAddSearch;
    auto* search = findChild<IconButton*>(QStringLiteral("velmoraSearchOpen"));
    if (showSearch) {
      if (!search) {
        search = new IconButton("search", this);
        search->setObjectName(QStringLiteral("velmoraSearchOpen"));
        bindTexts(search, [search] { search->setAccessibleName(appLocalizations().search()); });
        connect(search, &QAbstractButton::clicked, this, &CommonScaffold::enterSearching);
      }
      actions.append(search);
    } else if (search) {
      // Hidden rather than deleted, so a later rebuild can show it again.
      search->hide();
    }
    // The search button comes first, then the caller's actions.
    actions.append(m_actions);
    m_appBar->setActions(actions);
    m_appBar->setBackground(std::nullopt);
    m_appBar->setIconColor(std::nullopt);
  }
  // m_wasSearching starts false, so searchingChanged fires only on real transitions.
  if (searching != m_wasSearching) {
    m_wasSearching = searching;
    emit searchingChanged(searching);
  }
}

void CommonScaffold::rebuildKeywords() {
  while (QLayoutItem* item = m_keywordFlow->takeAt(0)) {
    // deleteLater matters here: the rebuild can run inside a chip's own deleteRequested emission,
    // and deleting the sender then would destroy it mid-signal.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const QString& keyword : m_keywords) {
    auto* chip = new KeywordChip(keyword, m_keywordArea);
    connect(chip, &KeywordChip::deleteRequested, this, &CommonScaffold::deleteKeyword);
    m_keywordFlow->addWidget(chip);
  }
  m_keywordArea->setVisible(!m_keywords.isEmpty());
  emit keywordsChanged(m_keywords);
  reportKeywords();
}

void CommonScaffold::reportKeywords() {
  // After the frame, like the keyword area's post-build callback.
  if (!m_onKeywordsUpdate || m_reportPending) return;
  m_reportPending = true;
  QTimer::singleShot(0, this, [this] {
    m_reportPending = false;
    if (m_onKeywordsUpdate) m_onKeywordsUpdate(m_keywords);
  });
}

void CommonScaffold::placeFab() {
  if (!m_fab) return;
  const QSize size = m_fab->sizeHint().expandedTo(m_fab->minimumSize());
  // A button that keeps room for its shadow as contents margins has its face 16 from the edges.
  const QMargins room = m_fab->contentsMargins();
  // For example, in a 400×600 scaffold a 56×56 button with right and bottom margins of 8 goes to
  // (336, 536), putting its face edge at 384 = 400−16.
  m_fab->setGeometry(
      QRect(QPoint(width() - 16 - size.width() + room.right(), height() - 16 - size.height() + room.bottom()),
            size));
  m_fab->raise();
}

void CommonScaffold::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), backgroundColor());
}

void CommonScaffold::resizeEvent(QResizeEvent*) {
  placeFab();
}

void CommonScaffold::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A button set while hidden gets its place once the widget has its shown size.
  placeFab();
}

BaseScaffold::BaseScaffold(const QString& title, const QList<QWidget*>& actions, QWidget* body,
                           QWidget* parent)
    : CommonScaffold(parent) {
  // The order matters: setActions rebuilds the app bar after the title is set, and setBody swaps
  // out the placeholder.
  setTitle(title);
  setActions(actions);
  setBody(body);
}

}  // namespace velmora::ui
