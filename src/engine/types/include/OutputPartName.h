#pragma once
// What a task's output is called while it is written (see TFFEncoder::partFileName): a plain
// name, so the command builder can leave room for it in a file name without the encoder.

namespace brindle::engine {

inline constexpr char OutputPartSuffix[] = ".part";

} // namespace brindle::engine
