#include "Edits.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPalette>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionFrame>
#include <QValidator>

#include <algorithm>

namespace host {
namespace {

// The number of characters at the start of a that b starts with too.
qsizetype CommonPrefix(const QString& a, const QString& b)
{
    const auto ends = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    return ends.first - a.begin();
}

// Qt's validator sees every change of the text with the caret after it: what an edit by
// the user inserted lies between the part the old text shares with it and the caret.
class SingleLineValidator : public QValidator {
public:
    SingleLineValidator(QLineEdit& edit, Overflow overflow) : QValidator(&edit), m_edit(edit), m_overflow(overflow)
    {
        m_last = edit.text();
        connect(&edit, &QLineEdit::textChanged, this, [this](const QString& text) { m_last = text; });
    }

    State validate(QString& input, int& pos) const override
    {
        // A text the program set has no history to undo: it is taken as it is.
        if (!m_edit.isModified())
            return Acceptable;
        const qsizetype start = std::min<qsizetype>(CommonPrefix(m_last, input), pos);
        if (pos <= start)
            return Acceptable;  // nothing was inserted
        QString inserted = input.mid(start, pos - start);
        const QString after = input.mid(pos);
        const qsizetype lineBreak = inserted.indexOf(QRegularExpression(QStringLiteral("[\r\n]")));
        if (lineBreak >= 0)
            inserted.truncate(lineBreak);
        if (m_overflow == Overflow::StopsAtWidth)
            while (!inserted.isEmpty() && !FitsWidth(m_edit, input.left(start) + inserted + after))
                inserted.chop(1);
        const QString taken = input.left(start) + inserted + after;
        if (taken == m_last)
            return Invalid;  // none of it is taken: the edit stays as it was, caret and all
        input = taken;
        pos = static_cast<int>(start + inserted.size());
        return Acceptable;
    }

private:
    QLineEdit& m_edit;
    Overflow m_overflow;
    QString m_last;
};

// Swaps the selection's colours for the plain text's while the edit lacks the focus,
// and back when it comes.
class SelectionHider : public QObject {
public:
    explicit SelectionHider(QWidget& edit) : QObject(&edit), m_edit(edit) { Hide(!edit.hasFocus()); }

    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn)
            Hide(false);
        else if (event->type() == QEvent::FocusOut)
            Hide(true);
        return false;
    }

private:
    void Hide(bool hide)
    {
        if (hide == m_hidden)
            return;
        QPalette palette = m_edit.palette();
        if (hide) {
            m_shown = palette;
            for (const auto group : {QPalette::Active, QPalette::Inactive}) {
                palette.setBrush(group, QPalette::Highlight, palette.brush(group, QPalette::Base));
                palette.setBrush(group, QPalette::HighlightedText, palette.brush(group, QPalette::Text));
            }
        } else {
            for (const auto group : {QPalette::Active, QPalette::Inactive})
                for (const auto role : {QPalette::Highlight, QPalette::HighlightedText})
                    palette.setBrush(group, role, m_shown.brush(group, role));
        }
        m_hidden = hide;
        m_edit.setPalette(palette);
    }

    QWidget& m_edit;
    QPalette m_shown;
    bool m_hidden = false;
};

}  // namespace

void KeepToOneLine(QLineEdit& edit, Overflow overflow) { edit.setValidator(new SingleLineValidator(edit, overflow)); }

bool FitsWidth(const QLineEdit& edit, const QString& text)
{
    // The line Qt lays the text out on: the contents inside the frame and the text
    // margins, less the two pixels it keeps at each side, and room for the caret.
    constexpr int SIDE_MARGIN = 2;
    constexpr int CARET = 1;
    QStyleOptionFrame frame;
    frame.initFrom(&edit);
    frame.rect = edit.contentsRect();
    frame.lineWidth = edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &frame, &edit) : 0;
    frame.midLineWidth = 0;
    frame.state |= QStyle::State_Sunken;
    const QRect contents =
        edit.style()->subElementRect(QStyle::SE_LineEditContents, &frame, &edit).marginsRemoved(edit.textMargins());
    const int width = contents.width() - 2 * SIDE_MARGIN;
    return QFontMetrics(edit.font()).horizontalAdvance(text) + CARET <= width;
}

void HideSelectionWithoutFocus(QWidget& edit) { edit.installEventFilter(new SelectionHider(edit)); }

}  // namespace host
