// The bytes on their way to the calculator: those of a file transfer and
// the characters typed into the console. The Kermit and XModem senders
// hand each byte to TransferByteSender and the console each character to
// SendTypedByte; both queue it here and return at once. A thread of its own
// passes the bytes to the serial link in order, each waiting for the
// calculator to take the one before it for as long as it takes: a stopped
// calculator delays them, it never loses them. Only Cancel (a new transfer,
// Reset, the Console command, a state load) and the writer's end drop what
// waits. So neither the GUI thread nor the serial reader thread, which
// answers the receiver, ever waits on the calculator.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

namespace pelrin {

class TransferWriter {
public:
    // Starts the thread; the writer is the one TransferByteSender and
    // SendTypedByte queue to until it is destroyed.
    TransferWriter();
    // Drops what waits and waits for the thread. Destroy it only once
    // nothing can send through it any more (the serial reader thread has
    // ended).
    ~TransferWriter();
    TransferWriter(const TransferWriter&) = delete;
    TransferWriter& operator=(const TransferWriter&) = delete;

    // The writer the senders queue to, or null.
    static TransferWriter* Current();

    // Never waits. typed: a character from the console, counted by Cancel.
    void Queue(uint8_t byte, bool typed = false);
    // Drops every byte not sent yet and returns how many of them were typed
    // characters. The byte the thread holds is given up within one slice of
    // its wait (WaitSlice, a few milliseconds), or goes out in it; Cancel
    // returns once that is settled, so nothing queued before it reaches the
    // calculator afterwards and the count is exact.
    size_t Cancel();
    // The bytes queued and not yet sent or given up.
    size_t Waiting() const;
    // Whether the last byte handed to the link was a typed character: the
    // byte in the calculator's receive register, if one is there and the
    // calculator did not loop it back from its own transmitter.
    bool LastSentTyped() const;

private:
    struct Entry {
        uint8_t Byte;
        bool Typed;
    };
    enum class Outcome { Sent, Refused, Dropped };

    void Run();
    Outcome Send(uint8_t byte, uint64_t cancels);
    bool Cancelled(uint64_t cancels) const;

    mutable std::mutex Lock;
    std::condition_variable Wake;
    // Told each time the thread is done with the byte it took.
    std::condition_variable Settled;
    std::deque<Entry> Bytes;
    uint64_t Cancels = 0;
    // Bytes the thread has taken from the queue, and of those the ones it
    // is done with: they differ by one while a byte is in its hands.
    uint64_t Taken = 0;
    uint64_t Done = 0;
    // Typed characters that a cancel took from the thread's hands.
    size_t TypedDropped = 0;
    bool LastTyped = false;
    bool Quit = false;
    std::thread Thread;
};

// The byte sender both file transfers are given: the byte joins the
// current writer's queue (1), or is not sent when there is none (0).
int32_t TransferByteSender(uint32_t byte);

// A character typed into the console: it joins the current writer's queue
// behind whatever waits there (true), or is not sent when there is none.
bool SendTypedByte(uint8_t byte);

} // namespace pelrin
