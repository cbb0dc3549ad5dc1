// Text and JSON listings of an open document, for people who want to look
// inside a chunky file.
#ifndef SPLICEWELL_CLI_LISTING_H_
#define SPLICEWELL_CLI_LISTING_H_

#include <ostream>
#include <string>

#include "chunky/chunky_file.h"

namespace splicewell {

// A type as its four characters, most significant byte first; a byte outside
// printable ASCII, and the backslash, are written as \xNN.
std::string typeText(ChunkType type);

// One line per chunk in store order; with `children`, one more line per child
// reference.
void listText(const ChunkyFile& document, bool children, std::ostream& out);

// The same as one JSON document.
void listJson(const ChunkyFile& document, std::ostream& out);

// "N chunks, M child references, K types".
std::string summary(const ChunkyFile& document);

}  // namespace splicewell

#endif  // SPLICEWELL_CLI_LISTING_H_
