/*
 * Wraps QScintilla as the editor's code view. The constructor sets the editing behaviour, picks a
 * lexer from the first language, and sets up the margins, the find indicator and the replacement
 * scroll bars, then calls applyTheme, which runs again on each theme change. applyTheme maps every
 * style the lexer describes to a Kind through yamlKind, jsonKind or javaScriptKind and colours it
 * from one fixed palette on one fixed paper. The gutter, caret, selection and match colours come
 * from the theme's light scheme. The other methods work in UTF-8 byte positions, Scintilla's own
 * units: they read the buffer directly, and select, mark or locate ranges handed in by the find
 * code.
 */
#include "views/editor/code_editor.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerjavascript.h>
#include <Qsci/qscilexerjson.h>
#include <Qsci/qscilexeryaml.h>

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QScrollBar>
#include <cmath>

#include "theme/fonts.h"
#include "theme/theme.h"
#include "widgets/scroll.h"

namespace velmora::views {

namespace {

// Token colours by their kind.
enum class Kind { plain, comment, keyword, name, literal, string, attribute, symbol };

// One colour per Kind; the return after the switch is reached only for a value outside the enum,
// and it falls back to plain.
struct Palette {
  QColor plain, comment, keyword, name, literal, string, attribute, symbol;
  QColor color(Kind k) const {
    switch (k) {
      case Kind::plain:
        return plain;
      case Kind::comment:
        return comment;
      case Kind::keyword:
        return keyword;
      case Kind::name:
        return name;
      case Kind::literal:
        return literal;
      case Kind::string:
        return string;
      case Kind::attribute:
        return attribute;
      case Kind::symbol:
        return symbol;
    }
    return plain;
  }
};

// Atom One Light, on its own paper, in light and dark themes alike: the text keeps the colours
// users know from the style wherever the rest of the window stands.
const Palette kLight{QColor(0x383A42), QColor(0xA0A1A7), QColor(0xA626A4), QColor(0xE45649),
                     QColor(0x0184BB), QColor(0x50A14F), QColor(0x986801), QColor(0x4078F2)};
// The one background behind the text, the margins and the fold markers, whatever the theme.
const QColor kPaper(0xFAFAFA);

// Maps a YAML lexer style number to a Kind; any style not listed, including the default style,
// counts as a string.
Kind yamlKind(int style) {
  switch (style) {
    case QsciLexerYAML::Comment:
      return Kind::comment;
    case QsciLexerYAML::Identifier:  // a mapping key: an attribute in the style
      return Kind::attribute;
    case QsciLexerYAML::Keyword:
      return Kind::literal;
    case QsciLexerYAML::Number:
      return Kind::attribute;
    case QsciLexerYAML::Reference:
      return Kind::symbol;
    case QsciLexerYAML::DocumentDelimiter:
      return Kind::symbol;
    case QsciLexerYAML::TextBlockMarker:
      return Kind::symbol;
    case QsciLexerYAML::SyntaxErrorMarker:
      return Kind::name;
    case QsciLexerYAML::Operator:
      return Kind::plain;
    default:  // scalar values, plain or quoted: strings in the style
      return Kind::string;
  }
}

// Maps a JSON lexer style to a Kind; styles not listed, the default among them, stay plain.
Kind jsonKind(int style) {
  switch (style) {
    case QsciLexerJSON::Number:
      return Kind::attribute;
    case QsciLexerJSON::String:
    case QsciLexerJSON::UnclosedString:
      return Kind::string;
    case QsciLexerJSON::Property:
      return Kind::attribute;
    case QsciLexerJSON::EscapeSequence:
      return Kind::symbol;
    case QsciLexerJSON::CommentLine:
    case QsciLexerJSON::CommentBlock:
      return Kind::comment;
    case QsciLexerJSON::IRI:
    case QsciLexerJSON::IRICompact:
      return Kind::symbol;
    case QsciLexerJSON::Keyword:
    case QsciLexerJSON::KeywordLD:
      return Kind::literal;
    case QsciLexerJSON::Error:
      return Kind::name;
    default:
      return Kind::plain;
  }
}

Kind javaScriptKind(int style) {
  // Masking with 0x3F drops the 64 offset, so an inactive keyword style is coloured exactly like
  // Keyword.
  switch (style & 0x3F) {  // styles of inactive code sit 64 higher
    case QsciLexerCPP::Comment:
    case QsciLexerCPP::CommentLine:
    case QsciLexerCPP::CommentDoc:
    case QsciLexerCPP::CommentLineDoc:
    case QsciLexerCPP::CommentDocKeyword:
    case QsciLexerCPP::CommentDocKeywordError:
      return Kind::comment;
    case QsciLexerCPP::Number:
      return Kind::attribute;
    case QsciLexerCPP::Keyword:
      return Kind::keyword;
    case QsciLexerCPP::KeywordSet2:
    case QsciLexerCPP::GlobalClass:
      return Kind::literal;
    case QsciLexerCPP::DoubleQuotedString:
    case QsciLexerCPP::SingleQuotedString:
    case QsciLexerCPP::UnclosedString:
    case QsciLexerCPP::VerbatimString:
    case QsciLexerCPP::RawString:
    case QsciLexerCPP::TripleQuotedVerbatimString:
      return Kind::string;
    case QsciLexerCPP::Regex:
      return Kind::symbol;
    default:
      return Kind::plain;
  }
}

}  // namespace

CodeEditor::CodeEditor(const std::vector<Language>& languages, QWidget* parent)
    : QsciScintilla(parent), m_languages(languages) {
  setUtf8(true);
  setEolMode(EolUnix);
  setFrameShape(QFrame::NoFrame);
  setWrapMode(WrapNone);
  setAutoIndent(true);
  setIndentationsUseTabs(false);
  // Indents are two spaces, since tabs are off.
  setTabWidth(2);
  setBraceMatching(NoBraceMatch);
  setCaretLineVisible(false);
  // Undo groups coalesce typing the way the editor's own undo does.
  SendScintilla(SCI_SETUNDOCOLLECTION, 1);
  // Escape is the window's back key, not the editor's cancel (there are no completions).
  if (QsciCommand* cancel = standardCommands()->boundTo(Qt::Key_Escape)) cancel->setKey(0);
  // The first language picks the lexer: the callers pass one.
  if (!languages.empty()) {
    // A language outside these cases leaves lexer null, and applyTheme then takes its no-lexer
    // branch.
    QsciLexer* lexer = nullptr;
    switch (languages.front()) {
      case Language::yaml:
        lexer = new QsciLexerYAML(this);
        break;
      case Language::json:
        lexer = new QsciLexerJSON(this);
        break;
      case Language::javaScript: {
        auto* js = new QsciLexerJavaScript(this);
        js->setHighlightBackQuotedStrings(true);
        js->setFoldComments(true);
        lexer = js;
        break;
      }
    }
    setLexer(lexer);
  }
  // Margin 0 shows line numbers, margin 1 is hidden, and margin 2 holds the boxed fold tree at
  // kFoldMarginWidth.
  setMarginType(0, NumberMargin);
  setMarginLineNumbers(0, true);
  setMarginWidth(1, 0);
  setFolding(BoxedTreeFoldStyle, 2);
  setMarginWidth(2, kFoldMarginWidth);
  SendScintilla(SCI_SETMARGINRIGHT, 16);
  SendScintilla(SCI_SETMARGINLEFT, 4);
  // The match marker is a rounded box drawn under the text, with fill alpha 70 and outline alpha
  // 160 out of 255; applyTheme sets its colour.
  SendScintilla(SCI_INDICSETSTYLE, kFindIndicator, INDIC_ROUNDBOX);
  SendScintilla(SCI_INDICSETALPHA, kFindIndicator, 70);
  SendScintilla(SCI_INDICSETOUTLINEALPHA, kFindIndicator, 160);
  SendScintilla(SCI_INDICSETUNDER, kFindIndicator, 1);
  auto* bar = ui::CommonScrollBar::attach(this);
  // QScintilla scrolls from its own bars' signals: the replacements drive it the same way.
  connect(bar, SIGNAL(valueChanged(int)), this, SLOT(handleVSb(int)));
  auto* across = new ui::CommonScrollBar(Qt::Horizontal);
  setHorizontalScrollBar(across);
  connect(across, SIGNAL(valueChanged(int)), this, SLOT(handleHSb(int)));
  // The horizontal bar follows the longest line seen instead of a fixed 2000 px.
  SendScintilla(SCI_SETSCROLLWIDTH, 1);
  SendScintilla(SCI_SETSCROLLWIDTHTRACKING, 1);
  // Lets the gutter widen as soon as the line count gains a digit.
  connect(this, &QsciScintilla::linesChanged, this, &CodeEditor::updateLineNumberWidth);
  applyTheme();
  // Without a current theme the colours are applied once and never refreshed.
  if (auto* t = theme::Theme::current()) connect(t, &theme::Theme::changed, this, &CodeEditor::applyTheme);
}

void CodeEditor::applyTheme() {
  // The editor's own chrome (gutter, caret, selection, matches) comes from the light scheme of
  // the user's seed colour, which reads on the light paper in either theme.
  const auto* current = theme::Theme::current();
  // Falls back to the widget's scheme when no Theme object exists.
  const theme::ColorScheme s = current ? current->generate(false) : theme::colorScheme(this);
  const Palette& p = kLight;
  // Rounds to one decimal, e.g. 17.28 → 172.8 → 173 → 17.3 px.
  const double size = std::round(theme::ap(16) * 10) / 10;
  QFont font(QStringLiteral("JetBrainsMono"));
  font.setFamilies({QStringLiteral("JetBrainsMono"), QString::fromLatin1(theme::kMonoFamily)});
  // QScintilla reads point sizes: the pixel size converted at this screen's resolution.
  font.setPointSizeF(size * 72.0 / std::max(1, logicalDpiY()));
  font.setStyleHint(QFont::Monospace);
  const QColor paper = kPaper;
  if (QsciLexer* lx = lexer()) {
    lx->setDefaultFont(font);
    lx->setDefaultPaper(paper);
    lx->setDefaultColor(p.plain);
    // Styles the lexer leaves undescribed are skipped; for JavaScript this range also reaches the
    // inactive styles at 64 and above.
    for (int style = 0; style < 128; ++style) {
      if (lx->description(style).isEmpty()) continue;
      Kind kind = Kind::plain;
      // The lexer's type picks the mapping, and any lexer that is neither YAML nor JSON is treated
      // as JavaScript.
      if (qobject_cast<QsciLexerYAML*>(lx))
        kind = yamlKind(style);
      else if (qobject_cast<QsciLexerJSON*>(lx))
        kind = jsonKind(style);
      else
        kind = javaScriptKind(style);
      QFont f = font;
      // Only comments are italic.
      f.setItalic(kind == Kind::comment);
      lx->setFont(f, style);
      lx->setColor(p.color(kind), style);
      lx->setPaper(paper, style);
    }
  } else {
    setFont(font);
    setColor(p.plain);
    setPaper(paper);
  }
  // Line height 1.4: the room beyond the font's own line goes half above, half below.
  const QFontMetricsF fm(font);
  // E.g. 17.3 × 1.4 = 24.22; with a 20 px font line, round(4.22) = 4 gives 2 above and 2 below,
  // while 5 would give 2 and 3. max keeps it at zero when the font is already taller.
  const int extra = std::max(0, int(std::round(size * kLineHeight - fm.height())));
  SendScintilla(SCI_SETEXTRAASCENT, extra / 2);
  SendScintilla(SCI_SETEXTRADESCENT, extra - extra / 2);
  setMarginsFont(font);
  setMarginsBackgroundColor(paper);
  setMarginsForegroundColor(s.onSurfaceVariant);
  setFoldMarginColors(paper, paper);
  // Every fold marker is drawn with paper as its foreground and the outline colour behind it.
  for (int marker = int(SC_MARKNUM_FOLDEREND); marker <= int(SC_MARKNUM_FOLDEROPEN); ++marker) {
    SendScintilla(SCI_MARKERSETFORE, marker, paper);
    SendScintilla(SCI_MARKERSETBACK, marker, s.outline);
  }
  setCaretForegroundColor(s.primary);
  setSelectionBackgroundColor(s.primaryContainer);
  setSelectionForegroundColor(s.onPrimaryContainer);
  SendScintilla(SCI_INDICSETFORE, kFindIndicator, s.tertiary);
  setPaper(paper);
  // Forces updateLineNumberWidth to resize the gutter for the new font even when the digit count
  // is unchanged.
  m_lineDigits = 0;
  updateLineNumberWidth();
}

void CodeEditor::updateLineNumberWidth() {
  // At least two digits, plus one spare nine: 150 lines gives 3 digits and a margin as wide as
  // "9999", and 5 lines gives "999".
  const int digits = std::max(2, int(QString::number(lines()).size()));
  if (digits == m_lineDigits) return;
  m_lineDigits = digits;
  setMarginWidth(0, QString(digits + 1, QLatin1Char('9')));
}

QByteArrayView CodeEditor::utf8View() const {
  auto* self = const_cast<CodeEditor*>(this);
  // SendScintilla is non-const, hence the const_cast; the pointer addresses Scintilla's own
  // contiguous buffer.
  const auto* data = reinterpret_cast<const char*>(self->SendScintilla(SCI_GETCHARACTERPOINTER));
  return QByteArrayView(data, byteLength());
}

qint64 CodeEditor::byteLength() const {
  return const_cast<CodeEditor*>(this)->SendScintilla(SCI_GETLENGTH);
}

bool CodeEditor::textEquals(QByteArrayView utf8) const {
  // A length mismatch returns before the buffer pointer is fetched.
  return byteLength() == utf8.size() && utf8View() == utf8;
}

void CodeEditor::replaceAllUndoable(const QString& text) {
  const bool ro = isReadOnly();
  // Scintilla refuses edits while read-only, so the flag is lifted for the replacement and put
  // back after.
  if (ro) setReadOnly(false);
  beginUndoAction();
  const QByteArray bytes = text.toUtf8();
  SendScintilla(SCI_CLEARALL);
  SendScintilla(SCI_ADDTEXT, bytes.size(), bytes.constData());
  endUndoAction();
  // Leaves the caret at the start of the new text.
  SendScintilla(SCI_GOTOPOS, 0);
  if (ro) setReadOnly(true);
}

void CodeEditor::selectBytes(TextRange range) {
  SendScintilla(SCI_SETSEL, range.start, range.end);
  // Scintilla keeps the second argument, start, in view first and shows end as well when it fits.
  SendScintilla(SCI_SCROLLRANGE, range.end, range.start);
}

void CodeEditor::markMatches(const std::vector<TextRange>& ranges) {
  SendScintilla(SCI_SETINDICATORCURRENT, kFindIndicator);
  // Clears the indicator over the whole document before filling each range by its length, end −
  // start.
  SendScintilla(SCI_INDICATORCLEARRANGE, 0, byteLength());
  for (const TextRange& r : ranges) SendScintilla(SCI_INDICATORFILLRANGE, r.start, r.end - r.start);
}

TextRange CodeEditor::selectionBytes() const {
  auto* self = const_cast<CodeEditor*>(this);
  // Scintilla returns the smaller position as the start, whichever way the selection was made.
  return {qsizetype(self->SendScintilla(SCI_GETSELECTIONSTART)),
          qsizetype(self->SendScintilla(SCI_GETSELECTIONEND))};
}

QPoint CodeEditor::pointAt(qsizetype bytePos) const {
  auto* self = const_cast<CodeEditor*>(this);
  const int x = int(self->SendScintilla(SCI_POINTXFROMPOSITION, 0, long(bytePos)));
  const int y = int(self->SendScintilla(SCI_POINTYFROMPOSITION, 0, long(bytePos)));
  // Adding half of the text height to the line's top gives its middle; the point is then mapped
  // from viewport to editor coordinates.
  const int line = int(self->SendScintilla(SCI_TEXTHEIGHT, 0));
  return viewport()->mapTo(self, QPoint(x, y + line / 2));
}

bool CodeEditor::allSelected() const {
  const TextRange sel = selectionBytes();
  // An empty document with an empty selection also counts, as 0 == 0.
  return sel.start == 0 && sel.end == byteLength();
}

void CodeEditor::contextMenuEvent(QContextMenuEvent* event) {
  event->accept();
  // A mouse click opens the menu where it happened; the menu key opens it centred, 40 px from the
  // top. The base class is never called, so QScintilla's own menu stays closed.
  const QPoint pos = event->reason() == QContextMenuEvent::Mouse ? mapFromGlobal(event->globalPos())
                                                                 : QPoint(width() / 2, 40);
  emit selectionMenuRequested(pos);
}

}  // namespace velmora::views
