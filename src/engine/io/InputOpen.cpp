#include "InputOpen.h"

namespace brindle::engine {

std::string avErrorText(int err)
{
    char buf[AV_ERROR_MAX_STRING_SIZE] = {0};
    av_strerror(err, buf, sizeof buf);
    return buf;
}

AVFormatContext* openInput(const InputSpec& spec, std::string& error)
{
    const AVInputFormat* fmt = nullptr;
    if (!spec.format.empty()) {
        fmt = av_find_input_format(spec.format.c_str());
        if (!fmt) {
            error = "Unknown input format: " + spec.format;
            return nullptr;
        }
    }
    AVFormatContext* ctx = nullptr;
    int r = avformat_open_input(&ctx, spec.name.c_str(), fmt, nullptr);
    if (r < 0) {
        error = spec.name + ": " + avErrorText(r);
        return nullptr;
    }
    r = avformat_find_stream_info(ctx, nullptr);
    if (r < 0) {
        error = spec.name + ": " + avErrorText(r);
        avformat_close_input(&ctx);
        return nullptr;
    }
    return ctx;
}

void closeInput(AVFormatContext*& ctx) { avformat_close_input(&ctx); }

} // namespace brindle::engine
