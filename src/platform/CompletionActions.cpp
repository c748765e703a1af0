/*
 * Picks how a batch's results are shown; the error code makes a failed file lookup open the folder
 * instead of throwing.
 */
#include "CompletionActions.h"

#include <filesystem>
#include <system_error>

namespace brindle {

void openOutput(CompletionActions& actions, const std::string& outputFolder, const std::string& lastOutputFile)
{
    std::error_code ec;
    if (!lastOutputFile.empty() && std::filesystem::is_regular_file(lastOutputFile, ec))
        actions.revealFile(lastOutputFile);
    else
        actions.openFolder(outputFolder);
}

} // namespace brindle
