#include "ui/link/console_dlg.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextCursor>
#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/link/transfer_writer.h"

namespace pelrin {

namespace {

// The serial port carries bytes: a character beyond Latin-1 goes as '?'.
uint8_t LinkByteOf(QChar c)
{
    return c.unicode() <= 0xFF ? static_cast<uint8_t>(c.unicode()) : static_cast<uint8_t>('?');
}

bool IsEnter(const QKeyEvent* key)
{
    return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
           !(key->modifiers() & ~Qt::KeypadModifier);
}

// The input line keeps at most twice this many characters: past that, only
// the last this many stay. Enough to see what was typed lately, and the
// line is laid out again at every key.
constexpr int InputKept = 1000;

// The characters of the box's font that a line of the box shows: its width
// less its frame, its scroll bar and the text's margins. The box's size is
// fixed, so the width is known before it is ever shown.
size_t ShownColumns(const QPlainTextEdit* box)
{
    const int margins = 2 * box->frameWidth() + box->verticalScrollBar()->sizeHint().width() +
                        2 * static_cast<int>(std::ceil(box->document()->documentMargin()));
    const QFontMetrics metrics(box->font());
    // One short, for the caret the box may draw after a full line.
    return static_cast<size_t>(std::max(1, (box->width() - margins) / metrics.horizontalAdvance(QLatin1Char('M')) - 1));
}

} // namespace

CConsoleDlg::CConsoleDlg(QWidget* parent)
    : QDialog(parent), CloseButton(new QPushButton(QStringLiteral("&Close"), this)),
      InputEdit(new QLineEdit(this)), ReceivedText(new QPlainTextEdit(this)), Received(1)
{
    setWindowTitle(QStringLiteral("Console"));
    QFont courier(QStringLiteral("Courier"), 10);
    courier.setStyleHint(QFont::TypeWriter);
    setFont(courier);

    // The layout in dialog units: a quarter of the font's average character
    // width across, an eighth of its height down.
    const QFontMetrics metrics(courier);
    const auto unitsX = [&](int du) { return du * metrics.averageCharWidth() / 4; };
    const auto unitsY = [&](int du) { return du * metrics.height() / 8; };
    const auto place = [&](QWidget* widget, int x, int y, int width, int height) {
        widget->setGeometry(unitsX(x), unitsY(y), unitsX(width), unitsY(height));
    };
    setFixedSize(unitsX(214), unitsY(157));
    place(CloseButton, 157, 136, 50, 14);
    place(InputEdit, 7, 120, 200, 14);
    place(ReceivedText, 7, 7, 200, 112);
    setTabOrder(CloseButton, InputEdit);
    setTabOrder(InputEdit, ReceivedText);

    // Enter ends the dialog as its OK would, not through the button.
    CloseButton->setAutoDefault(false);
    CloseButton->setDefault(false);
    ReceivedText->setUndoRedoEnabled(false);
    ReceivedText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ReceivedText->installEventFilter(this);
    // Placed, the box knows how wide its lines are.
    Received = ReceivedTextBuffer(ShownColumns(ReceivedText));
    ReceivedText->setMaximumBlockCount(static_cast<int>(Received.KeptLines()));
    // A paste of any length goes in whole, to be sent whole; the line then
    // keeps its recent part (OnInputEdited).
    InputEdit->setMaxLength(std::numeric_limits<int>::max());

    connect(CloseButton, &QPushButton::clicked, this, &CConsoleDlg::OnCloseButton);
    // An edit's textEdited comes before the selection and caret it leaves
    // are told, so the line noted last is the one the edit started from.
    connect(InputEdit, &QLineEdit::textEdited, this, &CConsoleDlg::OnInputEdited);
    connect(InputEdit, &QLineEdit::textChanged, this, &CConsoleDlg::NoteInputLine);
    connect(InputEdit, &QLineEdit::selectionChanged, this, &CConsoleDlg::NoteInputLine);
    connect(InputEdit, &QLineEdit::cursorPositionChanged, this, &CConsoleDlg::NoteInputLine);
    FlushTimer.setSingleShot(true);
    connect(&FlushTimer, &QTimer::timeout, this, &CConsoleDlg::FlushReceivedText);
}

void CConsoleDlg::PostReceivedByte(uint8_t byte)
{
    // By name: the call and its argument are made and delivered entirely
    // inside Qt's queue, so nothing of ours crosses between the threads.
    QMetaObject::invokeMethod(this, "OnReceivedByte", Qt::QueuedConnection, Q_ARG(uint, byte));
}

void CConsoleDlg::OnReceivedByte(uint byte)
{
    Received.Add(static_cast<uint8_t>(byte));
    if (!Received.Empty() && !FlushTimer.isActive())
        FlushTimer.start(std::chrono::duration_cast<std::chrono::milliseconds>(NextFlushDelay));
}

void CConsoleDlg::FlushReceivedText()
{
    FlushTimer.stop();
    if (Received.Empty())
        return;
    QElapsedTimer cost;
    cost.start();
    // Appended after whatever the box shows, the user's own edits included,
    // without moving the user's caret or selection. A view at the end stays
    // at the end.
    QScrollBar* bar = ReceivedText->verticalScrollBar();
    const bool following = bar->value() == bar->maximum();
    QTextCursor end(ReceivedText->document());
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromLatin1(Received.Take()));
    if (following)
        bar->setValue(bar->maximum());
    NextFlushDelay = FlushDelay(std::chrono::nanoseconds(cost.nsecsElapsed()));
}

void CConsoleDlg::OnCloseButton()
{
    close();
}

void CConsoleDlg::NoteInputLine()
{
    Line = InputEdit->text();
    LineSelectionStart = InputEdit->hasSelectedText() ? InputEdit->selectionStart() : InputEdit->cursorPosition();
    LineSelectionEnd = InputEdit->hasSelectedText() ? InputEdit->selectionEnd() : LineSelectionStart;
}

void CConsoleDlg::OnInputEdited()
{
    QString text = InputEdit->text();
    for (const QChar c : InsertedText(Line, LineSelectionStart, LineSelectionEnd, text))
        SendTypedByte(LinkByteOf(c));
    if (text.size() > 2 * InputKept) {
        // Only the recent part stays; the caret stays by what it follows.
        const int dropped = static_cast<int>(text.size()) - InputKept;
        const int caret = InputEdit->cursorPosition();
        InputEdit->setText(text.remove(0, dropped));
        InputEdit->setCursorPosition(std::max(0, caret - dropped));
    }
    NoteInputLine();
}

void CConsoleDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    InputEdit->setFocus(Qt::OtherFocusReason);
}

void CConsoleDlg::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // A dialog shown again is centred over its parent unless the program
    // placed it itself: placed where it is, it comes back there.
    move(pos());
}

bool CConsoleDlg::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the received text ends the dialog too, as in any of its
    // controls, instead of starting a new line there.
    if (watched == ReceivedText && event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CConsoleDlg::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event)) {
        accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

} // namespace pelrin
