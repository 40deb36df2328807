// Who owns the serial link: the console, or a file transfer until another
// transfer, the Console command, Reset or a state load takes the link from
// it. What the transfer left waiting for the calculator must not reach it
// afterwards, nor must its sender answer the new owner's bytes.
#include "korvane.h"
#include "tessock.h"
#include "ui/link/serial_reader.h"
#include "ui/link/transfer_writer.h"
#include "ui/window/failure_box.h"
#include "ui/window/skin_wnd.h"

namespace pelrin {

void CSkinWnd::TakeLink(int32_t mode, const QString& command, bool dropUnread)
{
    // First no byte from the calculator reaches the transfer's sender any
    // more (a Kermit transfer has no other end), then its XModem buffer
    // goes, and only then what it queued: nothing can queue behind that.
    if (TransferMode != ToConsole && ReaderThread) {
        TransferMode = ToNobody;
        ReaderThread->Settle();
    }
    KHXModemSendFile(nullptr, nullptr, 0);
    size_t dropped = Writer ? Writer->Cancel() : 0;
    // Nothing is sent any more, so at most the byte last sent waits in the
    // calculator's register. Dropped, it frees the link for the next byte
    // as a read would; it is the writer's, unless the calculator looped
    // its own transmitter back.
    if (dropUnread && KVConfigure(KV_CONFIG_DROP_RECEIVED, 0) && Writer && Writer->LastSentTyped())
        ++dropped;
    TransferMode = mode;
    if (dropped == 0)
        return;
    const bool one = dropped == 1;
    SayFailure(this,
               one ? QStringLiteral("1 character typed into the console was not sent.")
                   : QStringLiteral("%1 characters typed into the console were not sent.").arg(dropped),
               QStringLiteral("\"%1\" dropped %2: the calculator had not read %2 yet.").arg(command, one ? "it" : "them"));
}

void CSkinWnd::EndTransfer(const QString& command, bool dropUnread)
{
    // The console keeps the link; a transfer's receiver starts afresh on
    // the calculator, and nothing of the old transfer answers it, until the
    // Console command gives the link back to the console.
    TakeLink(TransferMode == ToConsole ? ToConsole : ToNobody, command, dropUnread);
}

} // namespace pelrin
