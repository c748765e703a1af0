/*
 * Composes the preview: a player behind a port, a window whose controller drives that port, and
 * read adapters for DVD titles. The preview methods check that something can play, then hand a
 * list and a row to the window. For a DVD title the controller calls back into titleInput, which
 * registers an adapter and returns the input name that leads to it. Adapters pile up until the
 * player is idle or the feature is destroyed.
 */
#include "PlayerFeature.h"

#include "FFPlayerPort.h"
#include "TForm_play.h"
#include "TaskList.h"

namespace brindle::editing {

PlayerFeature::PlayerFeature(TaskList& tasks, QWidget* window, engine::TFFPlayer::MakeOutput makeOutput)
    : tasks_(tasks), player_(makeOutput ? std::make_unique<engine::TFFPlayer>(std::move(makeOutput))
                                        : std::make_unique<engine::TFFPlayer>()),
      port_(std::make_unique<FFPlayerPort>(*player_))
{
    window_ = new TForm_play(*port_, window);
    port_->connect(window_->controller());
    window_->controller().setDvdInput([this](const TDVDItem& title) { return titleInput(title); });
}

PlayerFeature::~PlayerFeature()
{
    // The player's threads call into the window's controller: they end first.
    player_.reset();
    // The QPointer is null if Qt already deleted the window with its parent, and deleting null
    // does nothing.
    delete window_.data();
    releaseAdapters(true);
}

void PlayerFeature::setWaitFunction(std::function<void(bool)> wait)
{
    if (window_)
        window_->setWaitFunction(std::move(wait));
}

void PlayerFeature::previewCurrent()
{
    const TDVDItem* task = tasks_.current();
    if (!task || task->Downloading || !window_)
        return;
    if (tasks_.dvdMode() && (!task->ProbeOK || !titleAdapters_))
        return;
    window_->Play(tasks_.tasks(), tasks_.currentIndex(), tasks_.dvdMode());
}

void PlayerFeature::previewFiles(const std::vector<std::shared_ptr<TDVDItem>>& files, int row)
{
    if (row < 0 || row >= int(files.size()) || !window_)
        return;
    window_->Play(files, row, false);
}

void PlayerFeature::stopPreview() { player_->stop(false); }

TForm_play* PlayerFeature::window() const { return window_.data(); }

std::string PlayerFeature::titleInput(const TDVDItem& title)
{
    // Adapters of earlier titles go first, if the player is idle; otherwise they wait for a later
    // call.
    releaseAdapters(false);
    if (!titleAdapters_)
        return {};
    std::unique_ptr<engine::MemoryAccessAdapter> adapter = titleAdapters_(title);
    if (!adapter)
        return {};
    const int id = engine::registerMemoryAdapter(adapter.get());
    adapters_.push_back({std::move(adapter), id});
    return engine::memoryInputName(id, "PrivateData - ");
}

void PlayerFeature::releaseAdapters(bool all)
{
    // An adapter may go once no playback can read it: the player has nothing open or ending.
    if (!all && player_ && player_->busy())
        return;
    // Unregistering comes before clear(), so no registered id refers to a destroyed adapter.
    for (Registered& r : adapters_)
        engine::unregisterMemoryAdapter(r.id);
    adapters_.clear();
}

} // namespace brindle::editing
