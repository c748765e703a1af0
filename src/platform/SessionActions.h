#pragma once
#include "CompletionActions.h"

#include <functional>

namespace brindle {

// The completion actions on the real desktop: folders and files through the file manager, power
// off and reboot through the login manager (org.freedesktop.login1, which may ask the user to
// authenticate), and exit through the program's own callback. Owned by the main window.
// Tests never create one: they would switch the machine off.
class SessionActions final : public CompletionActions {
public:
    explicit SessionActions(std::function<void()> exitProgram);

    bool openFolder(const std::string& folder) override;
    void revealFile(const std::string& file) override;
    bool shutdown() override;
    bool restart() override;
    void exit() override;

private:
    std::function<void()> exitProgram_;
};

} // namespace brindle
