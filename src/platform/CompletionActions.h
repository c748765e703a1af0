#pragma once
#include <string>

namespace brindle {

// What the program may do when a batch of conversions ends. The real one talks to the desktop and
// the login manager (SessionActions); tests use a recording stand-in. Paths are UTF-8.
// Called on the user-interface thread only.
class CompletionActions {
public:
    virtual ~CompletionActions() = default;
    // Opens a folder in the file manager; false when it is not an existing folder.
    virtual bool openFolder(const std::string& folder) = 0;
    // Shows a file selected in its folder in the file manager.
    virtual void revealFile(const std::string& file) = 0;
    // Ask the system to power off / reboot; false when the request could not be sent.
    virtual bool shutdown() = 0;
    virtual bool restart() = 0;
    // Ends the program the program's own way (its close timer).
    virtual void exit() = 0;
};

// Shows the results of a batch: the last output file selected in the file manager when it still
// exists, otherwise the output folder.
void openOutput(CompletionActions& actions, const std::string& outputFolder, const std::string& lastOutputFile);

} // namespace brindle
