#ifndef COSAPI_PROTOCOL_APDULOG_H
#define COSAPI_PROTOCOL_APDULOG_H

#include <string>

// A debugging log of the TF card's frames: hex lines appended to "apdu.log" in the
// working directory. It is built in only with the TRF_APDU_LOG build setting; without
// it recordLog writes nothing and returns 0. Nothing in the library calls it.

// The line recorded for a frame: upper-case hex and CR LF. Of a command or reply frame
// only the 12-byte header and the first four payload bytes (an APDU's class,
// instruction and parameters) are shown, since the data may carry PINs and keys;
// other bytes are not shown at all.
std::string apduLogLine(const unsigned char* data, unsigned long length);

// Buffers the frame's line and writes the buffer out when it is full and at the
// frame that ends a test session (a test-interface frame whose payload begins
// 9F FF 02), closing the file then. Answers 0, or the close's result.
int recordLog(const unsigned char* data, unsigned long length);

#endif
