#include "TitleFrameSource.h"

namespace brindle::dvd {

TitleFrameSource::TitleFrameSource(const TDVDItem& task)
    : reader_(std::make_unique<TitleReader>(titleSource(task), true))
{
    id_ = engine::registerMemoryAdapter(reader_.get());
    decoder_ = std::make_unique<editing::DecoderFrameSource>(engine::memoryInputName(id_, "PrivateData"));
}

TitleFrameSource::~TitleFrameSource()
{
    decoder_.reset();
    engine::unregisterMemoryAdapter(id_);
}

std::unique_ptr<editing::FrameSource> TitleFrameSource::open(const TDVDItem& task)
{
    auto source = std::make_unique<TitleFrameSource>(task);
    if (!source->isOpen())
        return nullptr;
    return source;
}

} // namespace brindle::dvd
