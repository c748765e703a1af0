/*
 * Keeps two process-wide tables, one for memory adapters and one for wave adapters, that turn an
 * integer into an adapter pointer. Registering returns the integer, memoryInputName writes it into
 * an input name, and the find functions turn it back into the pointer. The tables do not own what
 * they point to: an adapter has to be unregistered before it is destroyed.
 */
#include "MemoryInput.h"

#include <map>
#include <mutex>

namespace brindle::engine {

namespace {

// Identities start high so that a stray small number in an input name finds nothing.
constexpr int kFirstIdentity = 5000;

template <typename Adapter>
class Registry {
public:
    int add(Adapter* adapter)
    {
        std::lock_guard lock(mutex_);
        // The counter is not wound back by a remove, so the identity in an old name does not find
        // a later adapter.
        int id = next_++;
        adapters_[id] = adapter;
        return id;
    }
    void remove(int id)
    {
        std::lock_guard lock(mutex_);
        adapters_.erase(id);
    }
    Adapter* find(int id)
    {
        std::lock_guard lock(mutex_);
        auto it = adapters_.find(id);
        return it == adapters_.end() ? nullptr : it->second;
    }

private:
    std::mutex mutex_;
    int next_ = kFirstIdentity;
    std::map<int, Adapter*> adapters_;
};

Registry<MemoryAccessAdapter>& memoryRegistry()
{
    static Registry<MemoryAccessAdapter> r;
    return r;
}

Registry<WaveInputAdapter>& waveRegistry()
{
    static Registry<WaveInputAdapter> r;
    return r;
}

} // namespace

int registerMemoryAdapter(MemoryAccessAdapter* adapter) { return adapter ? memoryRegistry().add(adapter) : -1; }
void unregisterMemoryAdapter(int id) { memoryRegistry().remove(id); }
MemoryAccessAdapter* findMemoryAdapter(int id) { return memoryRegistry().find(id); }

std::string memoryInputName(int id, const std::string& privateData)
{
    return "memory:" + std::to_string(id) + ":" + privateData;
}

int registerWaveAdapter(WaveInputAdapter* adapter) { return adapter ? waveRegistry().add(adapter) : -1; }
void unregisterWaveAdapter(int id) { waveRegistry().remove(id); }
WaveInputAdapter* findWaveAdapter(int id) { return waveRegistry().find(id); }

} // namespace brindle::engine
