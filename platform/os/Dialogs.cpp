/*
 * Makes blocking calls out of opened dialogs, and plays the user from a script for tests. The base
 * chooseFile and showError call the open functions; in ScriptedDialogs the open functions call
 * them instead, so removing either override would recurse without end. With holdOpen set, a dialog
 * and its entry in held share one state, which outlives the dialog.
 */
#include "platform/os/Dialogs.h"

namespace os {

std::string Dialogs::chooseFile(const FileDialogRequest& request) {
    const std::unique_ptr<PendingDialog> dialog = openFileDialog(request);
    dialog->wait();
    return dialog->answer();
}

void Dialogs::showError(const std::string& caption, const std::string& text) {
    // The temporary dialog lives until wait returns, and only then is dropped.
    openErrorMessage(caption, text)->wait();
}

class ScriptedDialogs::HeldDialog : public PendingDialog {
public:
    explicit HeldDialog(std::shared_ptr<Held> state) : state(std::move(state)) {}
    ~HeldDialog() override {
        // Closed and dropped are never both set: closeHeldDialogs in turn skips dropped entries.
        if (!state->closed) state->dropped = true;
    }
    bool finished() override { return state->closed; }
    void wait() override { state->closed = true; }  // a test that waits gets the answer at once
    std::string answer() const override { return state->answer; }

private:
    std::shared_ptr<Held> state;
};

std::unique_ptr<PendingDialog> ScriptedDialogs::openFileDialog(const FileDialogRequest& request) {
    // Taken at opening, so answers follow the order of opening, not of closing.
    std::string path = chooseFile(request);
    if (!holdOpen) return std::make_unique<AnsweredDialog>(std::move(path));
    held.push_back(std::make_shared<Held>(Held{std::move(path)}));
    return std::make_unique<HeldDialog>(held.back());
}

std::unique_ptr<PendingDialog> ScriptedDialogs::openErrorMessage(const std::string& caption, const std::string& text) {
    showError(caption, text);
    if (!holdOpen) return std::make_unique<AnsweredDialog>();
    held.push_back(std::make_shared<Held>());
    return std::make_unique<HeldDialog>(held.back());
}

std::string ScriptedDialogs::chooseFile(const FileDialogRequest& request) {
    requests.push_back(request);
    // A script that has run out answers like a cancel.
    if (answers.empty()) return {};
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
}

void ScriptedDialogs::showError(const std::string& caption, const std::string& text) {
    errors.push_back(caption + ": " + text);
}

int ScriptedDialogs::openDialogs() const {
    int open = 0;
    for (const auto& dialog : held) open += !dialog->closed && !dialog->dropped;
    return open;
}

int ScriptedDialogs::droppedDialogs() const {
    int dropped = 0;
    // Entries are never removed from held, so this counts over the object's whole life.
    for (const auto& dialog : held) dropped += dialog->dropped;
    return dropped;
}

void ScriptedDialogs::closeHeldDialogs() {
    for (const auto& dialog : held)
        if (!dialog->dropped) dialog->closed = true;
}

}  // namespace os
