#pragma once
// Previewing, as the main window composes it: the player component, the player window on it,
// and the openers (a task of the task list, a file of the downloads window). A DVD title plays
// through a preview read adapter that the DVD subsystem makes for it.
//
// Owned by the main window; user-interface thread only. It owns the player component, the port
// over it and the read adapters it registered; the player window is a Qt child of `window`
// that the feature deletes first of all its parts but the player, whose threads call into the
// window's controller. The task list is borrowed and outlives the feature.
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FFPlayer.h"
#include "MemoryInput.h"
#include "PlayerController.h"

class QWidget;

namespace brindle {

class TaskList;

namespace editing {

class TForm_play;
class FFPlayerPort;

class PlayerFeature : public QObject {
    Q_OBJECT
public:
    // A seekable read adapter for one DVD title; the feature registers and keeps it.
    using TitleAdapterFactory = std::function<std::unique_ptr<engine::MemoryAccessAdapter>(const TDVDItem& title)>;

    // `makeOutput` makes the sound output of each playback (the sound card by default).
    PlayerFeature(TaskList& tasks, QWidget* window, engine::TFFPlayer::MakeOutput makeOutput = {});
    ~PlayerFeature() override;

    void setTitleAdapterFactory(TitleAdapterFactory factory) { titleAdapters_ = std::move(factory); }
    // The wait window while an item opens.
    void setWaitFunction(std::function<void(bool)> wait);

    // The thumbnail and " Preview": the current task, modally, centred on the main window. In
    // DVD mode only a title whose probe succeeded, and only once there is an adapter for titles.
    void previewCurrent();
    // The downloads window's preview: `row` of its file list (never DVD titles).
    void previewFiles(const std::vector<std::shared_ptr<TDVDItem>>& files, int row);
    // Another window needs the disc or the file: playback ends without waiting.
    void stopPreview();

    TForm_play* window() const;
    engine::TFFPlayer& player() { return *player_; }

private:
    std::string titleInput(const TDVDItem& title);
    void releaseAdapters(bool all);

    TaskList& tasks_;
    struct Registered {
        std::unique_ptr<engine::MemoryAccessAdapter> adapter;
        int id = 0;
    };
    // Kept until the player's threads that read them have ended.
    std::vector<Registered> adapters_;
    TitleAdapterFactory titleAdapters_;
    std::unique_ptr<engine::TFFPlayer> player_;
    std::unique_ptr<FFPlayerPort> port_;
    QPointer<TForm_play> window_;
};

} // namespace editing
} // namespace brindle
