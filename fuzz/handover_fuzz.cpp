// The single-instance socket's lines: any bytes as what a later copy sent. Only absolute paths
// without NUL come out, and what comes out, sent again, reads the same.
#include <cstdint>
#include <cstdlib>

#include <QByteArray>

#include "SingleInstance.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray received(reinterpret_cast<const char*>(data), qsizetype(size));
    const brindle::HandOver h = brindle::decodeHandOver(received);
    for (const QString& p : h.paths)
        if (!p.startsWith('/') || p.contains(QChar(0)))
            std::abort();
    if (h.state != brindle::HandOver::State::Open)
        return h.paths.isEmpty() ? 0 : (std::abort(), 0);
    const brindle::HandOver again = brindle::decodeHandOver(brindle::encodeHandOver(h.paths));
    const auto expected = h.paths.isEmpty() ? brindle::HandOver::State::Activate : brindle::HandOver::State::Open;
    if (again.state != expected || again.paths != h.paths)
        std::abort();
    return 0;
}
