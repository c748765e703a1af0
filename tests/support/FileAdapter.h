#pragma once
// A memory adapter that serves a real file, as the DVD adapters serve a title; registered for its
// lifetime. Reads come from the engine's threads. Shared by the engine, runner and player suites.
#include <stdio.h>

#include <atomic>
#include <string>

#include "MemoryInput.h"

namespace testsupport {

class FileAdapter : public brindle::engine::MemoryAccessAdapter {
public:
    // `streamed`: reported as not seekable, and seeks are refused.
    explicit FileAdapter(std::string path, bool streamed = false) : path_(std::move(path)), streamed_(streamed)
    {
        id_ = brindle::engine::registerMemoryAdapter(this);
    }
    ~FileAdapter() override
    {
        brindle::engine::unregisterMemoryAdapter(id_);
        if (file_)
            std::fclose(file_);
    }

    int id() const { return id_; }
    std::string inputName(const std::string& privateData = "x") const
    {
        return brindle::engine::memoryInputName(id_, privateData);
    }

    bool open(const std::string& privateData, bool& streamed) override
    {
        ++opens;
        lastPrivateData = privateData;
        if (refuseOpen)
            return false;
        file_ = std::fopen(path_.c_str(), "rb");
        streamed = streamed_;
        return file_ != nullptr;
    }
    int read(uint8_t* buf, int size, const brindle::engine::CancelToken& cancel) override
    {
        ++reads;
        if (!file_ || cancel.cancelled())
            return -1;
        if (failAfterReads >= 0 && reads > failAfterReads)
            return -1;
        const size_t n = std::fread(buf, 1, static_cast<size_t>(size), file_);
        return n == 0 && std::ferror(file_) ? -1 : static_cast<int>(n);
    }
    int64_t seek(int64_t offset, int whence, const brindle::engine::CancelToken&) override
    {
        ++seeks;
        if (!file_ || streamed_ || ::fseeko(file_, offset, whence) != 0)
            return -1;
        return ::ftello(file_);
    }
    void close() override
    {
        ++closes;
        if (file_)
            std::fclose(file_);
        file_ = nullptr;
    }

    std::atomic<int> opens{0}, reads{0}, seeks{0}, closes{0};
    int failAfterReads = -1; // reads beyond this count fail
    bool refuseOpen = false;
    std::string lastPrivateData;

private:
    std::string path_;
    bool streamed_;
    int id_ = -1;
    std::FILE* file_ = nullptr;
};

} // namespace testsupport
