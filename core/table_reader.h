// Reading the table files (equations, limits, channel list) a character at a time, as a
// text-mode read of the old system gave them: CR LF reads as one line end ('\n'), a LF alone
// too, a CR alone as itself. Blanks are spaces only; white space is what the C library's
// isspace says (line ends included). Every read is bounded: any file, binary or a single
// endless line, is read through to its end and nothing is kept but the characters a caller
// asks for. A read that fails (a directory, a failing disk) ends the file there and is kept
// for Error().
#ifndef CORE_TABLE_READER_H_
#define CORE_TABLE_READER_H_

#include <cstdint>
#include <cstdio>

namespace statmon {

class TableReader {
 public:
  static constexpr int kEnd = EOF;

  explicit TableReader(std::FILE* file) : file_(file) {}

  // The next character (0 to 255), or kEnd.
  int Get();
  // Puts c, the last character Get gave (not kEnd), back to be read next; up to kPushBack
  // characters wait at a time.
  void Unget(int c);
  int Peek();
  // Whether nothing but white space has been read since the last line end (or the start of
  // the file): the next character that is no white space begins the line's first word.
  bool AtLineStart() const { return at_line_start_; }
  // errno of the first read that failed; 0 while none did.
  int Error() const { return error_; }

  // Skips blanks, or all white space; returns the character after them, left unread.
  int SkipBlanks();
  int SkipWhiteSpace();
  // Reads up to and including the next line end (or to the end of the file).
  void SkipLine();
  // Reads up to the next white space, which is left unread.
  void SkipWord();

 private:
  static constexpr int kPushBack = 4;
  std::FILE* file_;
  int pushed_[kPushBack] = {};
  int pushed_count_ = 0;
  int error_ = 0;
  bool at_line_start_ = true;
  // AtLineStart() before each of the last kPushBack characters read, so that Unget puts it
  // back as it was.
  bool line_start_before_[kPushBack] = {};
  uint32_t characters_read_ = 0;

  int Read();
  int ReadLineEnds();  // CR LF as one line end
};

enum class Scan { kNumber, kNotANumber, kEnd };

// Skips white space and every comment line: a line whose first word does not begin with a
// number in decimal notation ("12", "-0.5", ".5e3", "4x") is passed over whole, whatever it
// holds, wherever it stands among the numbers. Returns the character after them, left unread.
int SkipWhiteSpaceAndComments(TableReader& reader);

// Formatted scans, as fscanf's " %d" and " %f" read: white space and comment lines first
// (SkipWhiteSpaceAndComments), then the longest text that forms a number (decimal notation,
// see number_text.h); the character after it stays unread. kEnd when the file ends before
// anything but those, kNotANumber when what follows is no number (characters that began one,
// such as a sign, are read) or the number is beyond the range of a single. Integers beyond
// +-kIntegerLimit read as that limit.
constexpr int32_t kIntegerLimit = 1000000000;
Scan ScanInteger(TableReader& reader, int32_t* value);
Scan ScanDecimal(TableReader& reader, float* value);

}  // namespace statmon

#endif  // CORE_TABLE_READER_H_
