#ifndef COSAPI_MANAGEMENT_FIRMWAREIMAGEREADERS_H
#define COSAPI_MANAGEMENT_FIRMWAREIMAGEREADERS_H

#include <vector>

#include "COSAPI/COSAPI_Ret.h"
#include "COSAPI/protocol/ProtocolBytes.h"

// Readers of the firmware images the loaders take. Each reads the whole image before
// anything is sent, so a damaged image fails before the loader sees a byte of it.
namespace firmware_image {

// One line of a hex-text image: where it starts in the image and the bytes it spells.
struct HexLine {
    unsigned long offset;
    protocol::Bytes bytes;
};

// Longest line, in hex digits, and so at most 1,024 bytes per line.
constexpr unsigned long kMaxHexDigits = 2048;

// A line's length without the one carriage return that may end it.
unsigned long lineTextLength(const unsigned char* start, unsigned long count);

// The bytes one line spells: `count` characters from `start`, its line feed not among
// them, a carriage return at their end dropped. An odd digit count, a character that is
// no hex digit (a NUL too) or more than kMaxHexDigits digits is ARGUMENTBAD.
COSAPI_RET readHexLine(const unsigned char* start, unsigned long count, protocol::Bytes& bytes);

// Lines of hex digits (either case, two per byte) ended by line feeds, each perhaps with
// one carriage return before its line feed; the text ends at the image's end or at a NUL
// byte. The last line needs no line feed. Blank lines carry nothing and are passed over.
// An odd digit count, a character that is no hex digit or a line over kMaxHexDigits
// digits is ARGUMENTBAD.
COSAPI_RET readHexLines(const unsigned char* image, unsigned long length,
                        std::vector<HexLine>& lines);

// One command line of a loader's text file: where the line starts and the text between
// its lead U and its line feed.
struct CommandLine {
    unsigned long offset;
    unsigned long textAt;
    unsigned long textLength;
};

// Lines of "U", a command text (perhaps empty) and a line feed. The commands end at a line
// that does not start with U, which only blank lines (CR, LF, space, tab, NUL) may follow.
// A command line without line feed, or anything else after the commands, is ARGUMENTBAD.
COSAPI_RET readCommandLines(const unsigned char* file, unsigned long length,
                            std::vector<CommandLine>& lines);

// Where a record's length field n sits, and how many bytes the record has besides its n.
struct RecordLayout {
    unsigned long lengthAt;
    bool bigEndian;
    unsigned long overhead;
    // Smallest n a record may announce.
    unsigned long minimum;
};

// The start of every record of an image of records laid end to end. A record whose
// header or body would run past the image, or whose n is below the layout's minimum,
// is ARGUMENTBAD.
COSAPI_RET readRecords(const unsigned char* image, unsigned long length, const RecordLayout& layout,
                       std::vector<unsigned long>& starts);

// The n of the record at `record`.
unsigned long recordLength(const unsigned char* record, const RecordLayout& layout);

}  // namespace firmware_image

#endif
