// The probe's demux and decode path, fed from memory: open, the stream facts and information
// text, a few frames and their pictures, one seek.
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Bitmap.h"
#include "Engine.h"
#include "FFDecoder.h"
#include "MemoryInput.h"
#include "StreamList.h"

namespace {

// Serves the fuzzer's bytes as a seekable input.
using brindle::engine::CancelToken;

class BytesAdapter : public brindle::engine::MemoryAccessAdapter {
public:
    // The bytes are borrowed, not copied, so the buffer must outlive the adapter. The size is held
    // signed because seek can compute a position below zero before rejecting it.
    BytesAdapter(const uint8_t* data, size_t size) : data_(data), size_(int64_t(size)) {}
    bool open(const std::string&, bool& streamed) override
    {
        streamed = false;
        pos_ = 0;
        return true;
    }
    int read(uint8_t* buf, int size, const CancelToken&) override
    {
        // The count is cut to what is left: with 10 bytes and pos_ at 8, a request for 4 copies 2.
        // At the end nothing is left and 0 is returned.
        const int64_t n = std::min<int64_t>(size, size_ - pos_);
        if (n <= 0)
            return 0;
        std::memcpy(buf, data_ + pos_, size_t(n));
        pos_ += n;
        return int(n);
    }
    int64_t seek(int64_t offset, int whence, const CancelToken&) override
    {
        // Any whence other than SEEK_SET and SEEK_CUR counts from the end. A target equal to size_
        // is accepted and the next read gives 0; a refused target leaves pos_ where it was.
        int64_t to = whence == SEEK_SET ? offset : whence == SEEK_CUR ? pos_ + offset : size_ + offset;
        if (to < 0 || to > size_)
            return -1;
        return pos_ = to;
    }
    void close() override {}

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    using namespace brindle::engine;
    static const bool loaded = engineLoad();
    (void)loaded;
    BytesAdapter adapter(data, size);
    const int id = registerMemoryAdapter(&adapter);
    {
        // This inner scope destroys the decoder before the adapter it reads from is unregistered.
        TFFDecoder decoder;
        if (decoder.open(memoryInputName(id, "fuzz"))) {
            (void)decoder.duration();
            (void)decoder.videoInfo();
            (void)decoder.audioInfo();
            (void)brindle::readStreamLists(decoder.informationText());
            decoder.setBitmapDepth(24);
            brindle::Bitmap picture;
            // At most eight frames are decoded, which bounds the time spent on one input.
            for (int i = 0; i < 8 && decoder.decodeNextFrame(); ++i)
                (void)decoder.copyPicture(picture);
            if (decoder.seek(0))
                (void)decoder.decodeNextVideoFrame();
            decoder.close();
        }
    }
    unregisterMemoryAdapter(id);
    return 0;
}
