/*
 * Turns a stdio stream into characters and numbers for the table files. Characters pass from Read,
 * which notes errors, through ReadLineEnds, which joins CR LF, to Get, which serves pushed-back
 * ones first and tracks line starts. The skips and scans build on Get and Unget; they rely on the
 * line-start state to tell a comment line from text after a number.
 */
#include "core/table_reader.h"

#include <cctype>
#include <cerrno>

#include "core/number_text.h"

namespace statmon {

namespace {

constexpr int kCarriageReturn = '\r';
constexpr int kLineEnd = '\n';
constexpr int kBlank = ' ';

bool IsWhiteSpace(int c) { return c != TableReader::kEnd && std::isspace(c) != 0; }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

int TableReader::Read() {
  // Cleared first, so that an errno left by some earlier call is not taken for the cause of this
  // failure.
  errno = 0;
  const int c = std::getc(file_);
  if (c == EOF && error_ == 0 && std::ferror(file_) != 0) error_ = errno != 0 ? errno : EIO;
  return c;
}

int TableReader::ReadLineEnds() {
  const int c = Read();
  if (c != kCarriageReturn) return c;
  const int next = Read();
  if (next == kLineEnd) return kLineEnd;
  if (next != EOF) std::ungetc(next, file_);
  return c;
}

int TableReader::Get() {
  const int c = pushed_count_ > 0 ? pushed_[--pushed_count_] : ReadLineEnds();
  if (c == kEnd) return c;
  // A ring indexed by the character count modulo kPushBack: Unget steps the count back and finds
  // the state saved here for that character.
  line_start_before_[characters_read_++ % kPushBack] = at_line_start_;
  if (c == kLineEnd)
    at_line_start_ = true;
  else if (!IsWhiteSpace(c))
    at_line_start_ = false;
  return c;
}

void TableReader::Unget(int c) {
  if (c == kEnd || pushed_count_ == kPushBack) return;
  pushed_[pushed_count_++] = c;
  at_line_start_ = line_start_before_[--characters_read_ % kPushBack];
}

int TableReader::Peek() {
  const int c = Get();
  Unget(c);
  return c;
}

int TableReader::SkipBlanks() {
  int c;
  while ((c = Get()) == kBlank) {
  }
  Unget(c);
  return c;
}

int TableReader::SkipWhiteSpace() {
  int c;
  while (IsWhiteSpace(c = Get())) {
  }
  Unget(c);
  return c;
}

void TableReader::SkipLine() {
  int c;
  while ((c = Get()) != kEnd && c != kLineEnd) {
  }
}

void TableReader::SkipWord() {
  int c;
  while ((c = Get()) != kEnd && !IsWhiteSpace(c)) {
  }
  Unget(c);
}

namespace {

// Whether the next characters begin a number: a digit, or a point and a digit, after an
// optional sign. They are left unread.
bool NumberFollows(TableReader& reader) {
  // Three suffice for sign, point and one more character. They go back last first, so "-.5" is
  // read again in its order.
  int read[3];
  int count = 0;
  int c = read[count++] = reader.Get();
  if (c == '+' || c == '-') c = read[count++] = reader.Get();
  if (c == '.') c = read[count++] = reader.Get();
  for (int i = count - 1; i >= 0; --i) reader.Unget(read[i]);
  return IsDigit(c);
}

}  // namespace

int SkipWhiteSpaceAndComments(TableReader& reader) {
  for (;;) {
    const int c = reader.SkipWhiteSpace();
    if (c == TableReader::kEnd || !reader.AtLineStart() || NumberFollows(reader)) return c;
    reader.SkipLine();
  }
}

Scan ScanInteger(TableReader& reader, int32_t* value) {
  if (SkipWhiteSpaceAndComments(reader) == TableReader::kEnd) return Scan::kEnd;
  int c = reader.Get();
  const bool negative = c == '-';
  if (c == '-' || c == '+') c = reader.Get();
  if (!IsDigit(c)) {
    reader.Unget(c);
    return Scan::kNotANumber;
  }
  int32_t magnitude = 0;
  // From 100000000 on, one more digit reaches the limit, so the value is set to it instead of
  // multiplied, and int32_t cannot overflow. For 1234567890 the first nine digits give 123456789,
  // and the tenth sets 1000000000.
  for (; IsDigit(c); c = reader.Get())
    magnitude = magnitude >= kIntegerLimit / 10 ? kIntegerLimit : magnitude * 10 + (c - '0');
  reader.Unget(c);
  if (magnitude > kIntegerLimit) magnitude = kIntegerLimit;
  *value = negative ? -magnitude : magnitude;
  return Scan::kNumber;
}

Scan ScanDecimal(TableReader& reader, float* value) {
  if (SkipWhiteSpaceAndComments(reader) == TableReader::kEnd) return Scan::kEnd;
  DecimalScanner scanner;
  // The last characters taken, so that a tail that did not become part of the number ("e+"
  // of "1e+x") can be put back.
  int recent[3] = {};
  for (int c = reader.Get();; c = reader.Get()) {
    if (c == TableReader::kEnd || !scanner.Take(static_cast<char>(c))) {
      reader.Unget(c);
      break;
    }
    recent[0] = recent[1];
    recent[1] = recent[2];
    recent[2] = c;
  }
  // For "1e+x" three characters were taken and the number is one long, so + and then e go back
  // after the x. With three at most from here, that fills the four places of the push-back.
  const int tail = scanner.Taken() - scanner.NumberLength();
  for (int i = 0; i < tail && i < 3; ++i) reader.Unget(recent[2 - i]);
  return scanner.Value(value) ? Scan::kNumber : Scan::kNotANumber;
}

}  // namespace statmon
