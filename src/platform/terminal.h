// Whether the process's standard error goes to a terminal, where a progress
// line redrawn in place can be read rather than garbling a log.
#ifndef SPLICEWELL_PLATFORM_TERMINAL_H_
#define SPLICEWELL_PLATFORM_TERMINAL_H_

namespace splicewell {

bool standardErrorIsTerminal();

}  // namespace splicewell

#endif  // SPLICEWELL_PLATFORM_TERMINAL_H_
