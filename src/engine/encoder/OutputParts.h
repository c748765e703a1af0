#pragma once
// Temporary outputs. A task writes NAME.part beside its reserved (empty) NAME and holds an
// exclusive lock on the part while it writes; a later run's clean-up removes only parts that
// nobody holds. A part is created and locked under a shared lock of its folder and the clean-up
// works under an exclusive one, so it never meets a part between its creation and its lock, and
// two programs running in one folder never remove each other's parts.
#include <string>

#include "FFEncoder.h"

namespace brindle::engine::parts {

inline constexpr const char* Suffix = OutputPartSuffix;

// Creates (or opens) `part` for writing and locks it; the descriptor holds the lock until it is
// closed. -1 when it cannot be created.
int createLocked(const std::string& part);

// Creates `name` empty if no file (nor link) has that name: 0, or the error (EEXIST when taken).
int reserveNew(const std::string& name);

// Removes from `folder` every part no process holds whose reservation is still empty, with that
// reservation. Returns how many parts went.
int removeStale(const std::string& folder);

} // namespace brindle::engine::parts
