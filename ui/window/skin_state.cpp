// The "&State" commands: the whole machine (engine state and the three
// ports, not the ROM) saved to a file and loaded back. Every path past the
// file dialog ends with the engine running.
#include <QFile>

#include "korvane.h"
#include "ui/files/file_io.h"
#include "ui/files/file_prompt.h"
#include "ui/files/state_file.h"
#include "ui/window/failure_box.h"
#include "ui/window/skin_wnd.h"

namespace pelrin {

void CSkinWnd::SaveStateFile()
{
    QString name;
    if (!PromptForFileName(this, name, false))
        return;
    // The old file stays until the new one is whole on the disk.
    ReplacingFile file;
    if (!file.Open(QFile::encodeName(name).toStdString())) {
        KVRun();
        StateNotSaved(name, file.Failure());
        return;
    }
    // The snapshot stops the engine; it runs again as soon as the machine
    // is copied, while the copy goes to the disk.
    const std::vector<uint8_t> state = CaptureState();
    KVRun();
    if (!file.Write(state.data(), state.size()) || !file.Commit())
        StateNotSaved(name, file.Failure());
}

void CSkinWnd::LoadStateFile()
{
    QString name;
    if (!PromptForFileName(this, name, true))
        return;
    // Read and checked whole before anything changes: a file that is no
    // state file leaves the machine as it was.
    std::string why;
    if (const auto state = ReadStateFile(QFile::encodeName(name).toStdString(), why)) {
        // The loaded machine is the one saved: a transfer under way ends as
        // Reset ends it, once the restore has stopped the engine, and
        // nothing sent for the old machine reaches the new one. The state
        // does not hold the serial port: a byte sent and not read yet would
        // still wait in its register, so it is dropped with the rest.
        RestoreState(state->data(), state->size());
        EndTransfer(QStringLiteral("State > Load"), true);
    }
    KVRun();
    if (!why.empty())
        SayFailure(this, QStringLiteral("The state was not loaded from \"%1\".").arg(name),
                   QString::fromStdString(why));
}

void CSkinWnd::StateNotSaved(const QString& name, const std::string& why)
{
    // Without the box the person would take the state for saved.
    SayFailure(this, QStringLiteral("The state was not saved to \"%1\".").arg(name), QString::fromStdString(why));
}

} // namespace pelrin
