#pragma once

namespace brindle {

// The program: one copy per executable path, the windows made in their fixed order, the
// splash, then the message loop until the main window closes. Returns the exit status.
//
// BRINDLE_TRACE_FILE, when set, names a file that gets one line per event of the run
// ("failure <message>", "shown", "activated", "closed", "batch ended", "message <text>",
// "question <text>"); a start-up failure's message is then answered at once, and so is every
// message dialog: OK for messages, Cancel for questions, except the question whether to restore
// the last task list, which gets OK when BRINDLE_ANSWER is "ok". Scripted runs (the tests)
// watch the program through it.
int runApplication(int argc, char** argv);

} // namespace brindle
