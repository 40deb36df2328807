// The console: a modeless dialog that shows what the calculator sends over
// its serial port and sends every character typed into its input line.
// Created hidden; "&Console" shows it, "&Close", Escape and Enter hide it,
// and bytes keep arriving into it, shown or not, while TransferMode is 0.
// Shown again, it is where the user left it.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdint>

#include "ui/link/console_text.h"

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace pelrin {

class CConsoleDlg : public QDialog {
    Q_OBJECT
public:
    explicit CConsoleDlg(QWidget* parent = nullptr);

    // Posts (never sends) the received byte to the dialog as a queued call;
    // callable from any thread. The dialog appends the byte when the GUI
    // thread gets to it, in the order the bytes were posted.
    void PostReceivedByte(uint8_t byte);

    // The "&Close" button: closing the dialog hides it.
    void OnCloseButton();
    // Every edit of the input line by the user: each character it put into
    // the line goes to the calculator, once and in order, queued behind
    // what waits for it there (see ui/link/transfer_writer.h); a deletion
    // sends nothing. Nothing waits for the link here and the line keeps
    // what was typed, whether the calculator reads or not: its recent part,
    // as a terminal does, however much has been typed.
    void OnInputEdited();

    // Takes what has arrived into the received text at once, rather than
    // when the gathering wait ends.
    void FlushReceivedText();
    // The characters a line of the received text holds: what the box shows
    // across. A longer line goes on in the next one.
    size_t ReceivedColumns() const { return Received.Width(); }

    QPushButton* CloseButton;    // control 1004
    QLineEdit* InputEdit;        // control 1006, the input line
    QPlainTextEdit* ReceivedText; // control 1005, editable

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Shown, the console is ready for typing: the input line has the focus.
    void showEvent(QShowEvent* event) override;
    // Hidden, it keeps its place for the next show.
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    // The posted byte, on the GUI thread.
    void OnReceivedByte(uint byte);

private:
    // The input line as the next edit finds it: its text and selection.
    void NoteInputLine();

    QString Line;
    int LineSelectionStart = 0;
    int LineSelectionEnd = 0;
    ReceivedTextBuffer Received;
    QTimer FlushTimer;
    std::chrono::nanoseconds NextFlushDelay = ShortestFlushDelay;
};

} // namespace pelrin
