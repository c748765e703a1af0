#pragma once
// What the main window's files (TBrindle*.cpp) share.
#include <QRect>
#include <QString>

#include "ProgramFolder.h"

namespace brindle::mainparts {

inline constexpr int ListTop = 72;
// The list's area, where files may be dropped (the empty-list picture covers it too).
inline constexpr QRect ListArea(0, ListTop, 697, 477);

inline QString skinFile(const QString& name)
{
    return QString::fromStdString((programFolder() / "Skin").string()) + "/" + name;
}

} // namespace brindle::mainparts
