#pragma once
// brindle-cli --dvd: the disc's titles loaded and probed into the task list, listed, or chosen
// for converting with an audio track.
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "CancelToken.h"
#include "CliFront.h"
#include "MemoryInput.h"
#include "ProfileList.h"
#include "TaskList.h"

namespace brindle::cli {

// "1 English AC3,48KHz" for an audio entry of a title ("English,AC3,48KHz,1" + padding + the
// engine index, or the IFO form "English,AC3,48KHz 1"); empty for "None" and "Error.".
std::string dvdTrackText(const std::string& label);
// "N<TAB>hh:mm:ss<TAB>size<TAB>tracks joined by "; "<TAB>main movie" (the last field only for
// the main movie).
std::string dvdTitleLine(const TDVDItem& title, int number);
// The AudioList index of the track a key names: a track number, or a language as a two-letter
// code or a name (case ignored). -1 with `error` when no track fits.
int dvdAudioChoice(const TDVDItem& title, const std::string& key, std::string& error);

// Loads and probes the disc into `tasks` (DVD mode). Without a title choice the list is written
// to `out` and 0 returned in `status`; with one the chosen titles are ticked and std::nullopt
// returned so that the conversion runs. Problems go to `err` with a non-zero status.
// `stopped` is asked between titles.
std::optional<int> loadDvdTasks(const CommandLine& cl, const ProfileList& profiles, int profile, TaskList& tasks,
                                std::ostream& out, std::ostream& err, const engine::CancelToken::Ptr& cancel,
                                const std::function<bool()>& stopped = {});

// The conversion adapters of a DVD batch, one per title, alive as long as this object.
class DvdReaders {
public:
    explicit DvdReaders(engine::CancelToken::Ptr cancel) : cancel_(std::move(cancel)) {}
    engine::MemoryAccessAdapter* forTask(const TDVDItem& task);

private:
    engine::CancelToken::Ptr cancel_;
    std::vector<std::unique_ptr<engine::MemoryAccessAdapter>> readers_;
};

} // namespace brindle::cli
