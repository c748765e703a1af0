#pragma once
// The read adapters that serve a DVD title to the engine as one continuous program stream:
// MAA for the preview (seekable inside what was read) and MAAIn for the conversion.
//
// Threading: an adapter is called on the engine thread that reads its input, one call at a
// time, and never needs the user-interface thread: it has its own disc handle and its own
// copy of the title's facts. The reading work's token, the adapter's own token and stop()
// (from any thread) each make reads fail at once.
// Ownership: whoever registers the adapter keeps it alive while an input opened from it is open.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "CancelToken.h"
#include "DvdDisc.h"
#include "MemoryInput.h"
#include "TDVDItem.h"
#include "WorkFiles.h"

namespace brindle::dvd {

// What an adapter needs of its title. A title is read whole: from the first sector of its first
// part to the end of the last part the disc has.
struct TitleSource {
    std::string firstPart; // SourcePath: the title's first VOB part
};
TitleSource titleSource(const TDVDItem& task);

// The first-block patch: when the block's first seven bytes (a pack start code and the high bits
// of its clock) recur in the block and a sequence header follows that pack's video header, its
// aspect code is set to the one the title set's IFO gives (2 = 4:3, 3 = 16:9), its frame-rate
// code kept. Returns the offset patched, or -1.
int patchFirstBlock(uint8_t* block, int n, bool wide);

class TitleReader : public engine::MemoryAccessAdapter {
public:
    // seekable: the preview adapter; otherwise the conversion adapter.
    TitleReader(TitleSource title, bool seekable, engine::CancelToken::Ptr cancel = {});
    ~TitleReader() override;

    // What was read is copied into a work file of the adapter's own, made at open and removed at
    // close; the private data only names the input.
    bool open(const std::string& privateData, bool& streamed) override;
    int read(uint8_t* buf, int size, const engine::CancelToken& cancel) override;
    int64_t seek(int64_t offset, int whence, const engine::CancelToken& cancel) override;
    void close() override;
    void stop() override { stopped_ = true; }

    void setCancelToken(engine::CancelToken::Ptr cancel) { cancel_ = std::move(cancel); }
    int part() const { return part_; }
    // The work file while the input is open; empty otherwise.
    std::string workFilePath() const { return work_ ? work_->path() : std::string(); }

private:
    bool openPart(int part);
    bool cancelled() const { return stopped_ || (cancel_ && cancel_->cancelled()); }

    TitleSource title_;
    bool seekable_;
    engine::CancelToken::Ptr cancel_;
    std::atomic<bool> stopped_{false};
    std::unique_ptr<WorkFile> work_;
    std::unique_ptr<DvdDisc> disc_;
    std::unique_ptr<VobReader> vob_;
    int titleSet_ = 0;
    int part_ = 1;
    int lastPart_ = 1;
    std::FILE* temp_ = nullptr;
    int64_t writePos_ = 0;
    int64_t readPos_ = 0;
    bool firstBlock_ = false;
    bool wide_ = false;
    std::vector<uint8_t> block_;
};

} // namespace brindle::dvd
